#pragma once
// The checking pass over every clip of the catalogue: one list of all the faults found, and
// the WAV files of the sound folder that no clip names.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/Import.h"
#include "core/time/DateTime.h"

namespace zib {

enum class FaultKind {
    Spaces,             // misplaced spaces in the description (italic tags left out)
    RefusedName,        // a file name that breaks the catalogue's rules (never looked up)
    FileMissing,        // no file of that name in the sound folder (or not a plain file)
    SizeChanged,        // the file's size differs from the size stored, or is not known
                        // (-1), or is larger than a record's size holds
    AuthorMissing,      // the clip's author is no record of Auteurs.db
    WavIllisible,       // the WAV header cannot be read
    FormatNonStandard,  // not 11 025 bytes per second
};

struct ClipFault {
    std::int32_t index = 0;   // the clip's record index in Sons.db (0 for the first)
    std::string fileName;     // as stored (Windows-1252)
    std::string description;  // as stored (Windows-1252)
    FaultKind kind = FaultKind::Spaces;
    std::string text;  // what is wrong, for the user (UTF-8, French)
};

struct CheckReport {
    std::int32_t clipCount = 0;      // clips checked
    std::vector<ClipFault> faults;   // in file order; a clip may have several
    WavNonCatalogues nonCatalogues;  // the WAV files no clip names
    bool interrupted = false;        // the progress callback asked to stop
    // The clips of each author of Auteurs.db (as many entries as the author count given
    // to the pass), for the check of the pages and authors.
    std::vector<std::int32_t> clipsPerAuthor;
};

// Called now and then with the clips checked so far and their number; returning false
// stops the pass.
using CheckProgress = std::function<bool(std::int32_t done, std::int32_t total)>;

// Checks every clip of `clips` in file order: the description's spaces; that its author is
// one of the `authors` records of Auteurs.db; the file name against the rules; then, in the
// sound folder, that the file exists and is a plain file, that its size is the one stored
// (a size of 0, not known yet, is not compared; -1, unknown, is a fault), that the record
// can hold it, that its WAV header is readable and of the site's format; and counts the
// clips of each author (clipsPerAuthor). Writes nothing; the cursor is put back where it
// was. The progress is asked often enough (every 1 024 clips, and every 256 files of the
// sound folder) for a stop to be quick; it may be called from another thread than the one
// that asks to stop, and `clips` may be an object of that thread.
CheckReport CheckClips(CSonFile& clips, std::int32_t authors, const RegionalSettings& regional,
                       const CheckProgress& progress = {});

namespace detail {
// Test seam: called by the pass before it checks each clip, with the clip's index.
void SetCheckPassHookForTesting(void (*hook)(std::int32_t index));
}  // namespace detail

// A page or an author that nothing refers to (it may be deleted), or an author whose page
// is no record of Pages.db.
struct CatalogueRecordNote {
    enum class Kind { UnusedAuthor, UnusedPage, AuthorWithoutPage };
    Kind kind = Kind::UnusedAuthor;
    std::int32_t index = 0;  // the record's index in Auteurs.db or Pages.db
    std::string name;        // the author's description or the page's title (Windows-1252)
    std::string text;        // what the note says (UTF-8, French)
    bool operator==(const CatalogueRecordNote&) const = default;
};
// The pages and authors worth a look, authors first, each in file order: the authors no
// clip names (`clipsPerAuthor`, one entry per author, from the pass), the authors whose
// page does not exist, and the pages no author is attached to. Cursors and Buffers are put
// back as they were.
std::vector<CatalogueRecordNote> CheckPagesAndAuthors(
    CPageFile& pages, CAuteurFile& authors, const std::vector<std::int32_t>& clipsPerAuthor);

}  // namespace zib
