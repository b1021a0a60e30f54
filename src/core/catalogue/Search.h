#pragma once
// Finding clips from the sounds dialog: by a piece of text, and by author, both going round
// from the last clip to the first.

#include <cstdint>
#include <string_view>

#include "core/catalogue/CatalogueFiles.h"

namespace zib {

struct SearchResult {
    std::int32_t index = -1;  // the record found; -1 when none
    bool wrapped = false;     // the search went past the last clip and on from the first
    bool operator==(const SearchResult&) const = default;
};

// The next clip after record `from` whose description (italic tags left out) or file
// name contains `text` (Windows-1252), ignoring case and accents. The search goes to the
// last clip, then from the first up to `from` itself. On success the cursor is on the
// clip found; otherwise it stays where it was. An empty text finds nothing.
SearchResult FindText(CSonFile& clips, std::string_view text, std::int32_t from);

// The next clip after record `from` of author `author`, going round the same way.
SearchResult FindAuthor(CSonFile& clips, std::int32_t author, std::int32_t from);

}  // namespace zib
