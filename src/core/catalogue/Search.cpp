/*
 * Searches the clips in a single pass over their raw records, without decoding them. FindText and
 * FindAuthor supply only the test; Find handles the going round and the cursor.
 */
#include "core/catalogue/Search.h"

#include <vector>

#include "core/catalogue/Records.h"
#include "core/text/Fold.h"

namespace zib {

namespace {

// The first record after `from`, going round, that `match` accepts.
template <class Match>
SearchResult Find(CSonFile& clips, std::int32_t from, Match match) {
    const std::int32_t current = clips.Current();
    const std::int32_t count = clips.Count();
    SearchResult r;
    if (count <= 0) return r;
    // A start outside the file becomes the last record, so the whole file lies "at or before" it
    // and a match counts as wrapped.
    if (from < 0 || from >= count) from = count - 1;
    // One walk in large blocks: the first match after `from`, else the first one at or
    // before it.
    std::int32_t after = -1, beforeName = -1;
    clips.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
        // Each side keeps its first match and skips further tests. With `from` 4 and matches at 2,
        // 7 and 9, the result is 7; with 2 alone, it is 2, wrapped.
        if (index > from ? after >= 0 : beforeName >= 0) return;
        if (!match(raw)) return;
        (index > from ? after : beforeName) = index;
    });
    if (after >= 0) {
        r.index = after;
    } else if (beforeName >= 0) {
        r.index = beforeName;
        r.wrapped = true;
    }
    // Set explicitly in both cases, falling back to record 0 if the old place was not valid.
    clips.GoToRecord(r.index >= 0 ? r.index : (current >= 0 && current < count ? current : 0));
    return r;
}

}  // namespace

SearchResult FindText(CSonFile& clips, std::string_view text, std::int32_t from) {
    const std::string wanted = FoldText(text);
    if (wanted.empty()) return {};
    return Find(clips, from, [&](const std::uint8_t* raw) {
        // Each text is a length byte followed by its characters: Fichier at 4, Description at 260.
        const std::string_view fileName(reinterpret_cast<const char*>(raw + 5), raw[4]);
        const std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
        if (FoldText(fileName).find(wanted) != std::string::npos) return true;
        std::string d = FoldText(description);
        for (std::string_view tag : {std::string_view("<i>"), std::string_view("</i>")})
            for (std::size_t at; (at = d.find(tag)) != std::string::npos;) d.erase(at, tag.size());
        return d.find(wanted) != std::string::npos;
    });
}

SearchResult FindAuthor(CSonFile& clips, std::int32_t author, std::int32_t from) {
    return Find(clips, from, [&](const std::uint8_t* raw) { return GetInt32LE(raw) == author; });
}

}  // namespace zib
