#pragma once
// The order tool's first command: turning a pasted list of clip descriptions into the
// list of the clips' WAV file names.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Italics.h"  // SansBalisesItaliques, used to clean the list

namespace zib {

class CSonFile;

// The largest order read, in bytes: a visitor writes a few lines, one per clip; this is
// room for some 100 000 of them, far more than any catalogue holds.
inline constexpr std::size_t kMaxOrderSize = std::size_t{8} << 20;

// What the matching needs of one clip: its file name and its description without the
// italic tags (Windows-1252 texts).
struct CopiedClip {
    std::string Fichier;
    std::string Description;
    bool operator==(const CopiedClip&) const = default;
};

// The copies of every clip record, in file order.
using ListeSons = std::vector<CopiedClip>;

// Walks the sound file from First, Count times (GetRecord, then Next), and copies each
// record's Fichier and cleaned Description. Leaves the cursor on the last record.
ListeSons BuildListeSons(CSonFile& sonFile);

// Splits a text into lines at CR LF, LF or CR; a final line break adds no empty line
// and an empty text has no line.
std::vector<std::string> SplitLines(std::string_view text);
// The same, as views of `text`.
std::vector<std::string_view> SplitLineViews(std::string_view text);
// The inverse for display: lines joined with "\n", without a final line break.
std::string JoinLines(const std::vector<std::string>& lines);

// "Générer liste" as a whole, on the UTF-8 lines of the descriptions box: cleans the
// lines, matches them, and returns the lines left (UTF-8, cleaned, in their order) and
// the file names found (Windows-1252, in the order of the sound file). Clips are taken in
// list order; each takes the first remaining line equal to its description (the line cut
// to 255 characters, compared byte for byte), which is then used up. A line that
// Windows-1252 cannot hold can equal no description and stays.
// A matched clip whose file name breaks the catalogue's rule (Sons.db may come from
// elsewhere) uses up its line but is left out of `fileNames` and reported in `setAside`
// (UTF-8, control characters made visible, with the reason).
//
// With `secondPass`, the lines left by the exact matching go through a second pass that
// ignores case, accents, italic tags and repeated spaces (LooseForm): each clip not
// found yet, in list order, takes the first remaining line of the same loose form. These
// matches are returned apart, in `approximate` (in the order of the sound file), for the user
// to accept or drop, and their lines leave `remainingLines`.
struct FoundApproximately {
    std::string line;         // the line as typed (UTF-8, cleaned)
    std::string fileName;     // the clip's file (Windows-1252)
    std::string description;  // the clip's description without italic tags (Windows-1252)
    bool operator==(const FoundApproximately&) const = default;
};
struct GeneratedList {
    std::vector<std::string> remainingLines;
    std::vector<std::string> fileNames;
    std::vector<std::string> setAside;
    std::vector<FoundApproximately> approximate;
};
GeneratedList GenerateList(const ListeSons& clips, const std::vector<std::string>& linesUtf8,
                           bool secondPass = false);
// The same, reading the clips straight from the sound file in large blocks, with no list
// of them built (the second pass reads the file again). Leaves the cursor on the last
// record.
GeneratedList GenerateList(CSonFile& sonFile, const std::vector<std::string>& linesUtf8,
                           bool secondPass = false);
// The same on views of the lines (a text split by SplitLineViews), with no copy of them.
GeneratedList GenerateList(CSonFile& sonFile, std::span<const std::string_view> linesUtf8,
                           bool secondPass = false);

}  // namespace zib
