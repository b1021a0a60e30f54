#pragma once
// Backups of the catalogue: before the first change to a catalogue in each run of the
// program, its three files are copied into "sauvegardes/<YYYY-MM-DD_HH-MM-SS>/" of the
// catalogue folder; the 20 most recent backups are kept.
//
// The record files call SauvegarderAvantPremiereModification before every write, so that
// every path that changes the catalogue (the windows, the commands, an import) is covered
// without calling anything itself. A backup that cannot be made refuses the write.
//
// Folder values are Windows-1252 texts ending with "/"; messages are UTF-8.

#include <cstddef>
#include <string>
#include <vector>

#include "core/util/Status.h"

namespace zib {

inline constexpr std::size_t kSauvegardesGardees = 20;
inline constexpr const char* kDossierSauvegardes = "sauvegardes";

// The names of the backups of the catalogue in `baseDB`, newest first. Only the folders
// named like a backup count ("2024-03-01_18-05-09", or with "_2", "_3"... when several
// were made in the same second).
std::vector<std::string> ListerSauvegardes(const std::string& baseDB);

// Copies Pages.db, Auteurs.db and Sons.db of `baseDB` (a file that does not exist as an
// empty file: the record files read it so) into a new backup named after the present date
// and time, then removes the backups beyond the 20 most recent. The backup appears whole
// or not at all. `nom` receives its name.
Status CreerSauvegarde(const std::string& baseDB, std::string* nom = nullptr);

// Puts the backup `nom` back in place of the three files. Refused while another program
// holds one of the files for writing (the main window, say). The current files are first
// saved as a new backup, whose name goes to `sauvegardeAvant`. The three files are then
// replaced together: each is copied beside its place and renamed over it.
Status RestaurerSauvegarde(const std::string& baseDB, const std::string& nom,
                           std::string* sauvegardeAvant = nullptr);

// The guard the record files call before every write of `fileName` (a catalogue file's
// path text). The first call for a catalogue folder in this process makes a backup,
// unless the three files are all empty or absent (there is nothing to lose); every later
// call for that folder returns at once. On failure the folder is tried again next time.
Status SauvegarderAvantPremiereModification(const std::string& fileName);

namespace detail {
// Tests: forget which folders were backed up in this process, as a new run would.
void OublierSauvegardesFaitesForTesting();
}  // namespace detail

}  // namespace zib
