#pragma once
// The check of the links of the generated pages: every local href, src and background
// of a page must name a file that the site will have.
//
// LinkScanner reads the pages' bytes as they are written (in blocks of any size, a tag may
// be cut anywhere between two blocks) and keeps each link target once, with the first page
// that uses it. MissingTargets then resolves the targets:
//  - a target with a scheme ("http:", "mailto:"...), one starting with "//" or "#", and an
//    empty one are not local and are skipped;
//  - character references and "&amp;"-like entities are decoded, then the query and the
//    fragment are dropped and the %XX escapes decoded (the bytes are UTF-8);
//  - "sons/NAME" names the clip NAME of the WAV folder: it must be a published clip and its
//    file must exist there (the upload sends only the published clips);
//  - every other target is a path from the HTML folder ("/" at its start is the folder
//    itself) and must name a file of it; a path that climbs out of it with ".." is missing.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zib {

class LinkScanner {
public:
    LinkScanner();
    ~LinkScanner();
    LinkScanner(const LinkScanner&) = delete;
    LinkScanner& operator=(const LinkScanner&) = delete;

    // Forgets every target and page.
    void Clear();

    // The page whose bytes come next (its name, Windows-1252).
    void BeginPage(std::string_view name);
    // The next bytes of the page.
    void Feed(std::string_view bytes);
    // The end of the page: an unfinished tag is text, not a tag.
    void EndPage();
    // Whether the bytes given so far end outside any tag: bytes that were read elsewhere
    // may then be left out of this scanner's reading.
    bool BetweenTags() const { return scan_.BetweenTags(); }

    // Adds the targets of `other`, whose pages came after this one's: a target both saw
    // keeps its page from here, as one scanner of all the pages would. `other` is left
    // without targets. (The files of a run written at once each have a scanner of their
    // own, merged in the order of the files.)
    void Merge(LinkScanner& other);

    // Every target seen (the attribute's value as written) and the first page using it.
    const std::unordered_map<std::string, std::string>& Targets() const;

private:
    // The scanning itself, on whichever thread.
    class Scan {
    public:
        void BeginPage(std::string_view name);
        void Feed(std::string_view bytes);
        void EndPage();
        bool BetweenTags() const { return carry_.empty(); }
        std::unordered_map<std::string, std::string> targets;

    private:
        // Parses the tag starting at `p` ('<' followed by a letter). Returns the end of the
        // tag (after its '>'), or nullptr when the bytes end before it.
        const char* Tag(const char* p, const char* end);

        std::string page_;
        std::string carry_;                    // an unfinished tag at the end of the last block
        std::vector<std::string_view> found_;  // the targets of the tag being parsed
    };
    Scan scan_;
};

// A local link whose file the site lacks.
struct MissingLink {
    std::string target;  // the path as the page names it, decoded (UTF-8)
    std::string page;    // the first page that names it (UTF-8)
    bool operator==(const MissingLink&) const = default;
};

// The missing targets among those of `scanner`, sorted by target. `htmlFolder` and
// `wavFolder` are Windows-1252 folder values ending with "/"; `published(name)` tells
// whether the clip file NAME (Windows-1252) is published.
std::vector<MissingLink> MissingTargets(
    const LinkScanner& scanner, const std::string& htmlFolder, const std::string& wavFolder,
    const std::function<bool(std::string_view cp1252Name)>& published);

// The decoded local path of a link target (UTF-8 bytes), or nothing when the target is
// not local (a scheme, "//", "#..." or empty).
std::optional<std::string> LocalPath(std::string_view target);

}  // namespace zib
