#pragma once
// The feed of the new clips: nouveautes.xml beside nouveautes.html, an Atom document
// (RFC 4287) of the clips the news page lists, newest first, so that a visitor's feed
// reader tells them about new clips.
//
//  - the feed: the news page's title, its address (link) and the feed's own (self and id),
//    and as its `updated` the date added of the newest clip (the day of the run when there
//    is none);
//  - one entry a clip: its description without the italic tags as the title; the clip's
//    absolute address, built from the site's public address as the pages build their links
//    (for a clip no longer published, which the news page shows without a link, the news
//    page's address); as its id a tag URI made of the site's host, the day the clip was
//    added and its file name, the same from one generation to the next; the date added,
//    with the local offset from UTC, as `updated`; the author's name.
//
// The feed is pure ASCII: every character outside it is a character reference, and "&",
// "<", ">" and both quotes of the catalogue's texts are escaped, so that it is well-formed
// XML whatever the catalogue holds (a control character, which XML cannot hold even as a
// reference, is written as U+FFFD). Every line ends with CR LF, as in the other files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/generation/OutputFile.h"
#include "core/time/DateTime.h"

namespace zib {

// The feed's name in the HTML folder.
inline constexpr const char* kNewsFeedName = "nouveautes.xml";

// One clip of the feed.
struct FeedClip {
    std::string_view description;  // Windows-1252, may hold the italic tags
    std::string_view fileName;     // the clip's file name (Windows-1252)
    std::uint32_t author;          // its author, an index into NewsFeed::authorNames
    TDateTime DateAjout;
    bool published;  // the clip's file is on the site: the entry links to it
};

struct NewsFeed {
    // The site's public address: host[:port] and path, without the scheme (ASCII, as the
    // settings allow it).
    std::string_view publicAddress;
    // The authors' descriptions (Windows-1252, may hold the italic tags).
    std::span<const std::string_view> authorNames;
    // The clips, newest first.
    std::span<const FeedClip> clips;
    // The feed's `updated` when it has no clip.
    TDateTime updatedWhenEmpty = 0.0;
};

// Writes the whole feed into `out`, turning its character references on.
void WriteNewsFeed(TextWriter& out, const NewsFeed& feed);

struct SiteModel;
// The feed of the site of `model`: the clips of the news page's window (from DateLimite,
// before DateMax) whose author it shows, newest first; those no longer published are on the
// page without a link.
void WriteNewsFeed(const SiteModel& model, TextWriter& out);

// The address visitors reach the site's file `path` at (`path` as a link of the pages
// writes it): "http://" + the public address, a "/" where it has none at its end, + path.
std::string PublicUrl(std::string_view publicAddress, std::string_view path);

}  // namespace zib
