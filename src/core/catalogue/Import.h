#pragma once
// The WAV files of the sound folder that no clip names, and their import as new clips.
//
// Texts of the catalogue are Windows-1252; names on disk and messages are UTF-8.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Catalogue.h"
#include "core/util/Status.h"

namespace zib {

// A WAV file that no clip names.
struct WavNonCatalogue {
    std::string name;      // the name on disk (UTF-8)
    std::string fileName;  // the same in Windows-1252: the clip's Fichier once imported
    std::int64_t size = 0;
    bool readable = false;  // the header was read: `format` holds it
    WavFacts format;
    std::string error;  // why the header could not be read (UTF-8), when not lisible
};

// A file of the sound folder whose name the catalogue cannot take.
struct RefusedName {
    std::string name;    // the name, its control characters and bytes that are not UTF-8
                         // made visible (VisibleControls)
    std::string reason;  // French (UTF-8)
    bool operator==(const RefusedName&) const = default;
};

struct WavNonCatalogues {
    std::vector<WavNonCatalogue> fileNames;  // by name
    std::vector<RefusedName> refuses;        // by name
    std::string error;                       // the sound folder could not be read (UTF-8)
};

// Why a clip's file name (Windows-1252) cannot be taken, or "" when it can: empty, "." or
// "..", a "/", a control character, a space (or other blank) at either end, more than 255
// characters, or a path `baseWav` + name longer than 255 characters (the program could not
// reach the file).
std::string RefusedNameReason(std::string_view fileName, const std::string& baseWav);

// The file names of every clip of Sons.db (as stored). The cursor is put back where it was.
std::unordered_set<std::string> CataloguedNames(CSonFile& clips);

// The plain files of `baseWav` whose name ends with ".wav" (in any case) and that no name of
// `catalogues` names. With `readFormats`, the header of each is read. `keepGoing`, when
// given, is asked every 256 files; false stops the search (what was found so far is
// returned).
WavNonCatalogues FindUncataloguedWavs(const std::unordered_set<std::string>& catalogues,
                                      const std::string& baseWav, bool readFormats = true,
                                      const std::function<bool()>& keepGoing = {});
// The same against the clips of `clips`, in its WAV folder.
WavNonCatalogues FindUncataloguedWavs(CSonFile& clips, bool readFormats = true);

// The description offered for a file (Windows-1252): its name without the ".wav"
// extension, underscores as spaces, blanks at either end removed and runs of spaces made one;
// as descriptions are HTML, "<", ">" and "&" become "&lt;", "&gt;" and "&amp;" (so that a
// name shows as it reads), and the text is cut to 255 characters between two of them.
std::string ProposedDescription(std::string_view fileName);

struct ClipToImport {
    std::string fileName;     // Windows-1252
    std::string description;  // Windows-1252
};

struct ImportResult {
    std::vector<std::string> added;    // the files added (UTF-8), in order
    std::vector<RefusedName> refuses;  // the files left out, with the reason
    Status etat;                       // a catalogue write that failed stops the import
};

// The date the clips imported get.
enum class DateImport {
    Maintenant,  // the present date and time
    FileDate     // the file's modification time (local time, whole seconds)
};

// Adds one clip per file, in order, to Sons.db: author `author` (a record of Auteurs.db),
// the description trimmed with its runs of spaces made one (as the sounds dialog stores
// it), dated as `date` says, the size measured from the file. A file is left out, with its
// reason, when its name breaks the rules above, it is not a plain file of the sound folder,
// a clip already names it, it is larger than a record's size can hold (kMaxClipSize), its
// description is empty or holds a control character, or (by the file's date) its
// modification time lies outside the years 1 to 9999.
ImportResult ImportClips(Catalogue& catalogue, std::int32_t author,
                         const std::vector<ClipToImport>& clips,
                         DateImport date = DateImport::Maintenant);

}  // namespace zib
