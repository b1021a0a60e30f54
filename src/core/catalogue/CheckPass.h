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

enum class GenreDefaut {
    Espaces,             // misplaced spaces in the description (italic tags left out)
    NomRefuse,           // a file name that breaks the catalogue's rules (never looked up)
    FichierIntrouvable,  // no file of that name in the sound folder (or not a plain file)
    TailleChangee,       // the file's size differs from the size stored, or is not known
                         // (-1), or is larger than a record's size holds
    AuthorMissing,       // the clip's author is no record of Auteurs.db
    WavIllisible,        // the WAV header cannot be read
    FormatNonStandard,   // not 11 025 bytes per second
};

struct DefautSon {
    std::int32_t index = 0;   // the clip's record index in Sons.db (0 for the first)
    std::string fichier;      // as stored (Windows-1252)
    std::string description;  // as stored (Windows-1252)
    GenreDefaut genre = GenreDefaut::Espaces;
    std::string texte;  // what is wrong, for the user (UTF-8, French)
};

struct RapportVerification {
    std::int32_t nombreSons = 0;     // clips checked
    std::vector<DefautSon> defauts;  // in file order; a clip may have several
    WavNonCatalogues nonCatalogues;  // the WAV files no clip names
    bool interrompu = false;         // the progress callback asked to stop
};

// Called now and then with the clips checked so far and their number; returning false
// stops the pass.
using ProgresVerification = std::function<bool(std::int32_t faits, std::int32_t total)>;

// Checks every clip of `sons` in file order: the description's spaces; that its author is
// one of the `authors` records of Auteurs.db; the file name against the rules; then, in the
// sound folder, that the file exists and is a plain file, that its size is the one stored
// (a size of 0, not known yet, is not compared; -1, unknown, is a fault), that the record
// can hold it, that its WAV header is readable and of the site's format. Writes nothing;
// the cursor is put back where it was.
RapportVerification VerifierSons(CSonFile& sons, std::int32_t authors,
                                 const RegionalSettings& regional,
                                 const ProgresVerification& progres = {});

}  // namespace zib
