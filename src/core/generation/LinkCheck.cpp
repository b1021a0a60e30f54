/*
 * Collects the link targets of HTML pages fed block by block, then finds those that lead to no
 * file on disk. BeginPage, Feed for each block in order, and EndPage gather the raw attribute
 * values in a map from target to the page that first used it; a tag cut by a block's end is
 * carried into the next Feed. Merge joins the maps of several scanners. MissingTargets then turns
 * each target into a path with LocalPath, resolves it from the HTML folder, and checks it against
 * the disk and, for sounds, against the published names too.
 */
#include "core/generation/LinkCheck.h"

#include <sys/stat.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text/Cp1252.h"

namespace zib {

namespace {

// A tag cut between two blocks is kept until its end; one longer than this is no tag.
constexpr std::size_t kLongestTag = 1 << 20;

// The first `c` in [p, end), or nullptr. The pages have a tag every few dozen bytes: sixteen
// bytes are compared at once here, where a call to memchr for each would cost more than
// its search.
const char* FindByte(const char* p, const char* end, char c) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    // The loop stops with fewer than sixteen bytes left, so a load never reads past the end;
    // memchr takes the rest.
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first match: a mask of
        // binary 101000 gives p + 3.
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))
            return p + std::countr_zero(static_cast<unsigned>(found));
    }
#endif
    return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is lowered, so `b` must already be in lower case, as the literals of IsLinkAttribute
// are.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != b[i]) return false;
    return true;
}

bool IsLinkAttribute(std::string_view name) {
    return EqualsNoCase(name, "href") || EqualsNoCase(name, "src") ||
           EqualsNoCase(name, "background");
}

// Gives -1 for anything but a hexadecimal digit; callers test the sign to tell a bad digit from 0.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The attribute's text with its character references decoded (UTF-8); a reference this
// does not know stays as written.
std::string DecodeReferences(std::string_view s) {
    static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0},
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out.push_back(s[i++]);
            continue;
        }
        const std::size_t semi = s.find(';', i + 1);
        if (semi != std::string_view::npos) {
            const std::string_view body = s.substr(i + 1, semi - i - 1);
            char32_t cp = 0;
            bool known = false;
            if (body.size() > 1 && body[0] == '#') {
                const bool hex = body[1] == 'x' || body[1] == 'X';
                const std::string_view digits = body.substr(hex ? 2 : 1);
                // Seven digits hold every code point (the largest is 1114111 in decimal) and
                // cannot overflow 32 bits even in hexadecimal. With more digits `cp` may wrap, but
                // `known` is already false and nothing below in the loop sets it back.
                known = !digits.empty() && digits.size() <= 7;
                for (char c : digits) {
                    const int v = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
                    if (v < 0) known = false;
                    // "#xE9" gives 14 * 16 + 9 = 233, the same as "#233". A bad digit counts as 0
                    // here, as the result is dropped anyway.
                    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(std::max(v, 0));
                }
                // Zero, surrogates and values past the last code point are refused, so the
                // reference stays as written.
                known = known && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            } else {
                for (const auto& [name, value] : kNamed)
                    if (body == name) {
                        cp = value;
                        known = true;
                    }
            }
            if (known) {
                AppendUtf8(out, cp);
                // Reading goes on after the semicolon, so decoded text is not decoded again:
                // "&amp;lt;" gives "&lt;", not "<".
                i = semi + 1;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        std::size_t n = b < 0x80           ? 1
                        : (b >> 5) == 0x6  ? 2
                        : (b >> 4) == 0xE  ? 3
                        : (b >> 3) == 0x1E ? 4
                                           : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A "%00" in a link decodes to a NUL, at which c_str() would end: stat would then look at a
// shorter path and could find another file. Such a path counts as no file.
bool IsRegularFile(const std::string& fsPath) {
    struct stat st;
    return fsPath.find('\0') == std::string::npos && ::stat(fsPath.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

}  // namespace

// ---- Scanning ----

void LinkScanner::Scan::BeginPage(std::string_view name) {
    page_.assign(name);
    carry_.clear();
}

// A tag still unfinished when its page ends is dropped, so it cannot join up with the next page's
// first bytes.
void LinkScanner::Scan::EndPage() { carry_.clear(); }

// Reads the tag whose "<" is at `p` and returns the position after its ">", or nullptr when the
// block ends first. The caller then scans it again from its "<" with more bytes, so nothing is
// recorded before the end is reached.
const char* LinkScanner::Scan::Tag(const char* p, const char* end) {
    const char* q = p + 1;
    while (q < end && !IsSpace(*q) && *q != '>' && *q != '/') ++q;  // the tag's name
    found_.clear();
    for (;;) {
        while (q < end && (IsSpace(*q) || *q == '/')) ++q;
        if (q == end) return nullptr;
        if (*q == '>') break;
        const char* name = q++;  // a name is at least one character, even "="
        while (q < end && !IsSpace(*q) && *q != '=' && *q != '>' && *q != '/') ++q;
        const std::string_view attribute(name, static_cast<std::size_t>(q - name));
        while (q < end && IsSpace(*q)) ++q;
        if (q == end) return nullptr;
        // An attribute with no value: `q` is already on the next name, "/" or ">", which the
        // loop's next turn handles.
        if (*q != '=') continue;
        ++q;
        while (q < end && IsSpace(*q)) ++q;
        if (q == end) return nullptr;
        const char* value = q;
        const char* valueEnd;
        // Within quotes, blanks, "/" and ">" belong to the value, so only the same quote ends it.
        // An unquoted value ends at a blank or ">", and keeps its slashes.
        if (*q == '"' || *q == '\'') {
            value = q + 1;
            valueEnd = FindByte(value, end, *q);
            if (!valueEnd) return nullptr;
            q = valueEnd + 1;
        } else {
            while (q < end && !IsSpace(*q) && *q != '>') ++q;
            if (q == end) return nullptr;
            valueEnd = q;
        }
        if (IsLinkAttribute(attribute))
            found_.emplace_back(value, static_cast<std::size_t>(valueEnd - value));
    }
    // The views in `found_` point into the caller's block and are copied here, before that block
    // goes. A target already known keeps the first page that had it.
    for (std::string_view target : found_) targets.try_emplace(std::string(target), page_);
    return q + 1;
}

void LinkScanner::Scan::Feed(std::string_view bytes) {
    std::string joined;
    if (!carry_.empty()) {
        // The carried bytes move to `joined`, which lives to the end of the call, since `bytes`
        // points into it and `carry_` may be filled again from it below.
        joined = std::move(carry_);
        carry_.clear();
        joined.append(bytes);
        bytes = joined;
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* lt = FindByte(p, end, '<');
        if (!lt) return;
        // The byte after "<" decides whether it opens a tag, so the "<" waits for the next block.
        if (lt + 1 == end) {
            carry_.assign(lt, end);
            return;
        }
        if (!IsLetter(lt[1])) {  // "a < b" is text
            p = lt + 1;
            continue;
        }
        // Most tags have no value at all ("<br>", "<tr>"): no "=" before the first ">".
        const char* gt = lt + 2;
        bool value = false;
        for (; gt < end && *gt != '>'; ++gt) value |= *gt == '=';
        if (gt < end && !value) {
            p = gt + 1;
            continue;
        }
        const char* after = Tag(lt, end);
        if (after) {
            p = after;
            continue;
        }
        // The limit bounds what is carried when, say, a quote is never closed. Past it the "<" is
        // taken as text and the scan starts again just after it, so later tags in the same bytes
        // are still found.
        if (static_cast<std::size_t>(end - lt) < kLongestTag) {
            carry_.assign(lt, end);
            return;
        }
        p = lt + 1;
    }
}

LinkScanner::LinkScanner() = default;
LinkScanner::~LinkScanner() = default;

void LinkScanner::Clear() { scan_ = Scan(); }

void LinkScanner::BeginPage(std::string_view name) { scan_.BeginPage(name); }

void LinkScanner::Feed(std::string_view bytes) { scan_.Feed(bytes); }

void LinkScanner::EndPage() { scan_.EndPage(); }

const std::unordered_map<std::string, std::string>& LinkScanner::Targets() const {
    return scan_.targets;
}

// For a target both scanners have, this one's page is kept, so the order of the merges decides
// which page is reported.
void LinkScanner::Merge(LinkScanner& other) {
    // Only the nodes of targets not seen here move; the others stay in `other`.
    scan_.targets.merge(other.scan_.targets);
    other.scan_.targets.clear();
}

// ---- Resolving ----

std::optional<std::string> LocalPath(std::string_view target) {
    // Character references belong to the HTML and are decoded first, so that the tests below see
    // the address itself.
    std::string url = DecodeReferences(target);
    // Browsers ignore blanks around the address.
    const auto first = url.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos) return std::nullopt;
    url = url.substr(first, url.find_last_not_of(" \t\r\n\f") - first + 1);
    if (url[0] == '#' || url.rfind("//", 0) == 0) return std::nullopt;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    if (IsLetter(url[0])) {
        std::size_t i = 1;
        while (i < url.size() && (IsLetter(url[i]) || IsDigit(url[i]) || url[i] == '+' ||
                                  url[i] == '-' || url[i] == '.'))
            ++i;
        if (i < url.size() && url[i] == ':') return std::nullopt;
    }
    // The query and fragment are cut before the percent escapes are decoded, so an escaped "?" or
    // "#" stays in the file name: "a%3Fb.html?x=1" gives "a?b.html".
    url = url.substr(0, url.find_first_of("?#"));
    if (url.empty()) return std::nullopt;  // the page itself
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        int hi, lo;
        // A "%" without two hexadecimal digits after it is kept as it is.
        if (url[i] == '%' && i + 2 < url.size() && (hi = HexValue(url[i + 1])) >= 0 &&
            (lo = HexValue(url[i + 2])) >= 0) {
            path.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            path.push_back(url[i]);
        }
    }
    return path;
}

// `published` takes a sound's name in code page 1252. File names are appended directly to both
// folders, so these must end with their separator.
std::vector<MissingLink> MissingTargets(
    const LinkScanner& scanner, const std::string& htmlFolder, const std::string& wavFolder,
    const std::function<bool(std::string_view cp1252Name)>& published) {
    const std::string htmlFs = ToFsPath(htmlFolder);
    const std::string wavFs = ToFsPath(wavFolder);
    std::vector<MissingLink> missing;
    std::vector<std::string_view> segments;
    for (const auto& [target, page] : scanner.Targets()) {
        const std::optional<std::string> local = LocalPath(target);
        if (!local) continue;
        const std::string& path = *local;
        // The path's segments, "." and ".." applied; climbing out of the folder fails.
        segments.clear();
        bool outside = false;
        // The test is <= so that an empty path or a trailing "/" gives one last empty segment,
        // which is skipped. "a/./b/../c.html" leaves "a" and "c.html"; a leading "/" is ignored,
        // so such a path also starts at the HTML folder.
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            const std::string_view seg(path.data() + start, slash - start);
            if (seg == "..") {
                if (segments.empty())
                    outside = true;
                else
                    segments.pop_back();
            } else if (!seg.empty() && seg != ".") {
                segments.push_back(seg);
            }
            start = slash + 1;
        }
        std::string joined;
        for (std::string_view seg : segments) joined.append(joined.empty() ? "" : "/").append(seg);
        bool found = false;
        if (!outside && !segments.empty()) {
            // "sons/" stands for the sound folder, not a folder under the HTML one. Only a name
            // directly in it can be found, and the file must be both published and on disk, so a
            // file left there from an unpublished clip is still reported.
            if (segments[0] == "sons") {
                Result<std::string> name =
                    segments.size() == 2 ? Utf8ToCp1252(segments[1]) : Result<std::string>("");
                found = segments.size() == 2 && name && published(*name) &&
                        IsRegularFile(wavFs + std::string(segments[1]));
            } else {
                found = IsRegularFile(htmlFs + joined);
            }
        }
        if (found) continue;
        MissingLink m;
        // The resolved path is reported where it can be shown; otherwise the target as the page
        // wrote it.
        m.target = !outside && IsValidUtf8(joined) && !joined.empty() ? joined : target;
        m.page = Cp1252ToUtf8(page);
        missing.push_back(std::move(m));
    }
    // The map has no fixed order, so sorting keeps the report the same from run to run. Two
    // spellings of one path, such as "a.html" and "./a.html", can give equal targets, which the
    // page then orders.
    std::sort(missing.begin(), missing.end(), [](const MissingLink& a, const MissingLink& b) {
        return a.target < b.target || (a.target == b.target && a.page < b.page);
    });
    return missing;
}

}  // namespace zib
