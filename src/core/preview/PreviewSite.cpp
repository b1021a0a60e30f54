/*
 * Decides which file of the generated site, if any, answers a request path, and hands it over as
 * an open descriptor. Open checks the folders and reads the list of published clips; Answer then
 * sorts each path into clip, page or picture, and OpenInside opens the file and verifies that it
 * lies under the expected root. The clip list and the time it was read are shared between requests
 * under a mutex. A PreviewFile owns its descriptor until it is moved from or released, and an
 * empty one means that nothing is served.
 */
#include "core/preview/PreviewSite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "core/generation/NewsFeed.h"
#include "core/generation/OutputFile.h"
#include "core/generation/PublicationRecord.h"
#include "core/text/Cp1252.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib {

const char* const kPublishedClipsFile = kPublicationRecordName;

Result<std::vector<std::string>> PublishedClips(const std::string& htmlFolder) {
    const std::string path = ToFsPath(htmlFolder) + kPublishedClipsFile;
    std::string text;
    const int failure = ReadPublicationRecordText(path, text);
    // A missing record gets its own message, because generating the site cures it; other failures
    // are reported with the system's reason.
    if (failure == ENOENT)
        return Result<std::vector<std::string>>::Fail(
            "le site de « " + ToFsPath(htmlFolder) +
            " » n'a pas été généré : la liste de ses sons publiés (" + kPublishedClipsFile +
            ") manque. Lancez d'abord la génération (« zibulons generate » ou le bouton « "
            "Générer »).");
    if (failure != 0)
        return Result<std::vector<std::string>>::Fail("impossible de lire « " + path +
                                                      " » : " + FrenchReason(failure) + ".");
    Result<PublicationRecord> record = ParsePublicationRecord(text);
    if (!record) return Result<std::vector<std::string>>::Fail(path + " : " + record.message());
    std::vector<std::string> names;
    names.reserve(record->clips.size());
    for (PublicationRecord::Clip& clip : record->clips) names.push_back(std::move(clip.name));
    return names;
}

PreviewFile::PreviewFile(int fd, std::uint64_t size, std::string contentType)
    : fd_(fd), size_(size), contentType_(std::move(contentType)) {}

PreviewFile::~PreviewFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so that only one of the two objects closes the descriptor.
PreviewFile::PreviewFile(PreviewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      contentType_(std::move(other.contentType_)) {}

PreviewFile& PreviewFile::operator=(PreviewFile&& other) noexcept {
    // Without this test, moving a file onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        contentType_ = std::move(other.contentType_);
    }
    return *this;
}

// The caller must close the descriptor from here on, as the destructor then finds -1; the size and
// content type stay readable.
int PreviewFile::Release() { return std::exchange(fd_, -1); }

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `name` is lowered, so `suffix` must be given in lower case: "Photo.JPG" matches ".jpg", but
// nothing in capitals matches ".JPG".
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    name = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (Lower(name[i]) != suffix[i]) return false;
    return true;
}

// The real path of a folder, ending with "/"; empty when it cannot be known.
std::string RealFolder(const std::string& folder) {
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return {};
    std::string out = real;
    // The final "/" makes the prefix test of OpenInside exact: "/srv/site/" does not begin
    // "/srv/site2/a.html", whereas "/srv/site" would.
    if (out.back() != '/') out += '/';
    return out;
}

Status FolderStatus(const std::string& folder, const char* what) {
    struct stat st;
    if (::stat(ToFsPath(folder).c_str(), &st) != 0)
        return Status::Fail("le " + std::string(what) + " « " + ToFsPath(folder) +
                            " » est introuvable : " + FrenchReason(errno) + ".");
    if (!S_ISDIR(st.st_mode))
        return Status::Fail("« " + ToFsPath(folder) + " » n'est pas un dossier.");
    return Status::Ok();
}

}  // namespace

std::string PreviewContentType(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=UTF-8"},
        {".htm", "text/html; charset=UTF-8"},
        {".wav", "audio/wav"},
        {".xml", "application/atom+xml"},
        {".gif", "image/gif"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".bmp", "image/bmp"},
        {".css", "text/css"},
    };
    for (const auto& [suffix, type] : kTypes)
        if (EndsWithNoCase(name, suffix)) return std::string(type);
    return "application/octet-stream";
}

Result<std::unique_ptr<PreviewSite>> PreviewSite::Open(const std::string& htmlFolder,
                                                       const std::string& wavFolder) {
    using R = Result<std::unique_ptr<PreviewSite>>;
    // The folders are checked before their contents, so that a wrong folder is not reported as a
    // site still to be generated.
    if (Status st = FolderStatus(htmlFolder, "dossier du site"); !st) return st;
    if (Status st = FolderStatus(wavFolder, "dossier des sons"); !st) return st;
    struct stat st;
    if (::stat((ToFsPath(htmlFolder) + "index.html").c_str(), &st) != 0)
        return R::Fail("le site de « " + ToFsPath(htmlFolder) +
                       " » n'a pas été généré (index.html manque). Lancez d'abord la "
                       "génération (« zibulons generate » ou le bouton « Générer »).");
    Result<std::vector<std::string>> published = PublishedClips(htmlFolder);
    if (!published) return published.status();
    // Links are resolved here once, because OpenInside compares these roots with the real path of
    // each opened file.
    std::string htmlRoot = RealFolder(ToFsPath(htmlFolder));
    std::string wavRoot = RealFolder(ToFsPath(wavFolder));
    if (htmlRoot.empty() || wavRoot.empty())
        return R::Fail("impossible de savoir où sont les dossiers « " + ToFsPath(htmlFolder) +
                       " » et « " + ToFsPath(wavFolder) + " » : " + FrenchReason(errno) + ".");
    return std::unique_ptr<PreviewSite>(new PreviewSite(htmlFolder, std::move(htmlRoot),
                                                        std::move(wavRoot), std::move(*published)));
}

PreviewSite::PreviewSite(std::string htmlFolder, std::string htmlRoot, std::string wavRoot,
                         std::vector<std::string> published)
    : htmlFolder_(std::move(htmlFolder)),
      htmlRoot_(std::move(htmlRoot)),
      wavRoot_(std::move(wavRoot)),
      published_(published.begin(), published.end()),
      readAt_(std::chrono::steady_clock::now()) {}

bool PreviewSite::Published(const std::string& name) {
    // Held during the reading too: requests arriving together wait for one refresh instead of each
    // reading the record.
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - readAt_ >= kRefresh) {
        // A site no longer generated (its record gone or unreadable) publishes no clip.
        Result<std::vector<std::string>> published = PublishedClips(htmlFolder_);
        published_.clear();
        if (published) published_.insert(published->begin(), published->end());
        // Set after a failed reading as well, so an unreadable record is tried again after
        // kRefresh, not at every request.
        readAt_ = now;
    }
    return published_.count(name) > 0;
}

PreviewFile PreviewSite::OpenInside(const std::string& root, const std::string& path,
                                    std::string_view name) {
    // Without waiting on a pipe; then the file opened is checked, not its name.
    PreviewFile file(::open((root + path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), 0,
                     PreviewContentType(name));
    if (!file.found()) return {};
    struct stat st;
    // Folders can be opened for reading too, and are turned away here along with pipes and
    // devices.
    if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    char real[PATH_MAX];
    // This link names the file actually opened, with symbolic links followed, so a link inside the
    // root that leads outside it is detected.
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    const ssize_t n = ::readlink(link.c_str(), real, sizeof real);
    // readlink adds no final zero and cuts silently, so a result filling the whole buffer may be
    // incomplete and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof real) return {};
    const std::string_view where(real, static_cast<std::size_t>(n));
    if (where.size() <= root.size() || !where.starts_with(root)) return {};
    const std::string type = file.contentType();
    // The size is known only now, so a second object is built; Release keeps the first from
    // closing the descriptor they would otherwise share.
    return PreviewFile(file.Release(), static_cast<std::uint64_t>(st.st_size), type);
}

PreviewFile PreviewSite::Answer(std::string_view path) {
    // The test for an empty path must come first, as `path[0]` needs a character.
    if (path.empty() || path[0] != '/') return {};
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    if (path == "/") path = "/index.html";
    // The path's segments: "." and ".." are refused, not resolved.
    std::vector<std::string_view> segments;
    // `start` may equal the size, so that a final "/" gives an empty segment and is refused: in
    // "/images/" (8 characters) the second round starts at 8. For "/a.html" (7 characters) `start`
    // becomes 8 and the loop ends with one segment.
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") return {};
        segments.push_back(segment);
        start = slash + 1;
    }
    // At least one segment exists here, since the path begins with "/" and "/" alone was replaced
    // above.
    const std::string_view name = segments.back();
    // "sons" is a prefix of the address only: the clip is looked up directly in the WAV folder,
    // and only if its exact name, case included, is in the published list.
    if (segments[0] == "sons") {
        if (segments.size() != 2) return {};
        const std::string clip(name);
        if (!Published(clip)) return {};
        return OpenInside(wavRoot_, clip, name);
    }
    // The parts of the HTML folder that the upload sends: its pages and the feed, and its
    // pictures. The program's own files, hidden or temporary, are never part of the site.
    for (const std::string_view segment : segments)
        if (segment[0] == '.') return {};
    // Pages count only at the top level: "/a.html" can be served, "/sub/a.html" cannot.
    const bool page =
        segments.size() == 1 && (EndsWithNoCase(name, ".html") || name == kNewsFeedName);
    // Anything below "images" qualifies at any depth, whatever its extension, but "/images" alone
    // does not.
    const bool picture = segments.size() >= 2 && segments[0] == "images";
    if (!page && !picture) return {};
    std::string relative;
    // Rebuilt without a leading "/", as the root already ends with one: "images" and "logo.png"
    // give "images/logo.png".
    for (const std::string_view segment : segments)
        relative.append(relative.empty() ? "" : "/").append(segment);
    return OpenInside(htmlRoot_, relative, name);
}

}  // namespace zib
