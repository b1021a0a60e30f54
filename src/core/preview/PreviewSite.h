#pragma once
// What the preview of the site answers: the last generated site as visitors will see it,
// from the HTML folder and, for the published clips only, the sound folder.
//
// A request's path (percent-decoded) is answered with a file, or not found:
//  - "/" is the index page;
//  - "/sons/NAME" is the clip NAME of the sound folder, when the last generation published
//    it (PublishedClips);
//  - "/NAME.html", "/nouveautes.xml" and "/images/..." are the pages, the news feed and the
//    pictures of the HTML folder, as the upload sends them; nothing else of the folder (the
//    upload files, the program's own files, hidden files) is part of the site;
//  - a path with a "." or ".." segment, a control character, or that names no regular file
//    (a folder, a pipe, a device) is not found, and neither is a file reached through a
//    symbolic link that leads out of its folder: the file opened is checked where it really
//    lies, so a link changed in the meantime cannot lead out either.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/util/Status.h"

namespace zib {

// The file of the HTML folder, written by every generation, that lists the clips it
// published (the record of the publication).
extern const char* const kPublishedClipsFile;

// The clips the last generation of the site in `htmlFolder` (a folder value: Windows-1252,
// ending with "/") published, by file name (UTF-8). Fails with a French reason when the
// site was not generated or its record of them cannot be read.
Result<std::vector<std::string>> PublishedClips(const std::string& htmlFolder);

// A file the preview sends: open for reading, with its size and content type. Closes the
// file at its end unless it was taken (Release).
class PreviewFile {
public:
    PreviewFile() = default;
    PreviewFile(int fd, std::uint64_t size, std::string contentType);
    ~PreviewFile();
    PreviewFile(PreviewFile&& other) noexcept;
    PreviewFile& operator=(PreviewFile&& other) noexcept;
    PreviewFile(const PreviewFile&) = delete;
    PreviewFile& operator=(const PreviewFile&) = delete;

    // False: not found.
    bool found() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    const std::string& contentType() const { return contentType_; }
    // Gives the descriptor to the caller, who closes it.
    int Release();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string contentType_;
};

// The content type of a file of the site by its name: pages as "text/html;
// charset=UTF-8", clips as "audio/wav", the feed as "application/atom+xml", pictures by
// their kind, anything else as "application/octet-stream".
std::string PreviewContentType(std::string_view name);

class PreviewSite {
public:
    // Folder values (Windows-1252, ending with "/"). Fails with a French reason when a
    // folder is missing or the site in `htmlFolder` was never generated.
    static Result<std::unique_ptr<PreviewSite>> Open(const std::string& htmlFolder,
                                                     const std::string& wavFolder);

    // The file for a request's path (percent-decoded, UTF-8 bytes), or a file not found.
    // Safe from several threads at once.
    PreviewFile Answer(std::string_view path);

    // How long the list of published clips is kept before it is read again: a generation
    // made while the preview runs shows within this time.
    static constexpr std::chrono::seconds kRefresh{2};

private:
    PreviewSite(std::string htmlFolder, std::string htmlRoot, std::string wavRoot,
                std::vector<std::string> published);
    bool Published(const std::string& name);
    // Opens `root` + `path` (`root` a real path ending with "/") when it is a regular file
    // that really lies under `root`.
    static PreviewFile OpenInside(const std::string& root, const std::string& path,
                                  std::string_view name);

    std::string htmlFolder_;  // as given (Windows-1252)
    std::string htmlRoot_;    // the real paths of the two folders, ending with "/"
    std::string wavRoot_;
    std::mutex mutex_;  // guards the published clips
    std::unordered_set<std::string> published_;
    std::chrono::steady_clock::time_point readAt_;
};

}  // namespace zib
