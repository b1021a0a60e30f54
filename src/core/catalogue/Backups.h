#pragma once
// Backups of the catalogue: before the first change to a catalogue in each run of the
// program, its three files are copied into "sauvegardes/<YYYY-MM-DD_HH-MM-SS>/" of the
// catalogue folder.
//
// The record files call SauvegarderAvantPremiereModification before every write, so that
// every path that changes the catalogue (the windows, the commands, an import) is covered
// without calling anything itself. A backup that cannot be made refuses the write.
//
// Order and rotation. Each backup holds, beside the three files, "sauvegarde.txt": its
// number in the order of making (one more than the highest number among the backups
// present) and the date and time it was made. Backups are ordered by that number, newest
// first, so that neither a clock once ahead nor a folder copied from elsewhere can put an
// old backup before a new one; a backup without that file (made by hand, or by an older
// program) comes after those with one, by its folder's time. The rotation keeps the 20
// newest and, besides them, the newest backup made on each of the last 30 days (so a
// burst of small runs cannot push out every older state), and never the backup that the
// run has just made or named. It removes only folders named like a backup directly in a
// real "sauvegardes" folder: a symbolic link there, or a "sauvegardes" that is itself a
// link, is never followed.
//
// Restores are all or nothing. A restore first writes "restauration-en-cours" in the
// catalogue folder, copies the backup's files beside their places ("Pages.db.restauration"
// and so on), completes that journal once every copy is on disk, and only then renames the
// three copies into place and removes the journal. A restore stopped half-way is finished
// (when the journal is complete: every copy was whole) or undone (otherwise: nothing was
// replaced yet) the next time the catalogue is opened (FinishInterruptedRestore).
//
// Folder values are Windows-1252 texts ending with "/"; messages are UTF-8.

#include <cstddef>
#include <string>
#include <vector>

#include "core/util/Status.h"

namespace zib {

inline constexpr std::size_t kBackupsKept = 20;
// Days back from today (today included) whose newest backup the rotation also keeps.
inline constexpr int kBackupDaysKept = 30;
inline constexpr const char* kBackupFolder = "sauvegardes";
// The file of a backup that says when it was made.
inline constexpr const char* kBackupInfoFile = "sauvegarde.txt";
// The journal of a restore under way, in the catalogue folder.
inline constexpr const char* kRestoreJournal = "restauration-en-cours";

// The names of the backups of the catalogue in `baseDB`, newest first (see above). Only the
// folders named like a backup count ("2024-03-01_18-05-09", or with "_2", "_3"... when
// several were made in the same second); a symbolic link of such a name is no backup.
// Fails when "sauvegardes" exists but is not a real folder.
Result<std::vector<std::string>> ListBackups(const std::string& baseDB);

// Copies Pages.db, Auteurs.db and Sons.db of `baseDB` (a file that does not exist as an
// empty file: the record files read it so) into a new backup named after the present date
// and time, then applies the rotation. The backup appears whole or not at all. `name`
// receives its name.
Status CreateBackup(const std::string& baseDB, std::string* name = nullptr);

// Puts the backup `name` back in place of the three files. Refused while another program
// holds one of the files for writing (the main window, say), and for a backup whose files
// are not whole catalogue files. The current files are first saved as a new backup, whose
// name goes to `backupBefore`; the rotation then keeps both that backup and `name`. An
// interrupted restore found first is finished or undone before (see above).
Status RestoreBackup(const std::string& baseDB, const std::string& name,
                     std::string* backupBefore = nullptr);

// Finishes or undoes a restore of the catalogue in `baseDB` that was stopped half-way (the
// program killed, the machine stopped), waiting for one that another program is running.
// The result is what was done, for the user (UTF-8, French), or empty when no restore was
// interrupted; it fails, with the reason, when the restore can be neither finished nor
// undone (the journal then stays, and the next opening tries again).
Result<std::string> FinishInterruptedRestore(const std::string& baseDB);

// The guard the record files call before every write of `fileName` (a catalogue file's
// path text). The first call for a catalogue folder in this process makes a backup,
// unless the three files are all empty or absent (there is nothing to lose); every later
// call for that folder returns at once. On failure the folder is tried again next time.
Status BackUpBeforeFirstChange(const std::string& fileName);

namespace detail {
// Tests: forget which folders were backed up in this process, as a new run would.
void ForgetBackupsMadeForTesting();
}  // namespace detail

}  // namespace zib
