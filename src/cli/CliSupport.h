#pragma once
// Pieces shared by the commands: folder arguments and the stored folders.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "core/catalogue/Catalogue.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteSettings.h"
#include "core/text/VisibleControls.h"  // the form of every name a command shows
#include "core/util/Status.h"

namespace zib::cli {

// A folder given on the command line (UTF-8) as a folder value: a Windows-1252 text
// ending with exactly one "/" (extra final slashes are dropped). Fails with a French
// reason when it cannot be held.
Result<std::string> FolderFromArgument(std::string utf8);

// The folders stored by the desktop program, read without writing anything: a value that
// is absent (or a store not created yet) gives the default folder. Fails with a French
// reason when the store cannot be read.
Result<Folders> StoredFolders();

// Opens the user's settings store and reads the site's settings into `site` (defaults for
// what is absent), reporting on `err` each stored value that was refused. Null, after
// reporting why, when the store cannot be opened.
std::unique_ptr<RegistryStore> OpenSiteSettings(const Arguments& args, std::ostream& err,
                                                SiteSettings& site);

// The whole content of a plain file, or of standard input for "-" (whatever it is), read
// into one string taken at its size where that is known. Fails with a French reason: the
// failed system call, a path that is no plain file (a FIFO, a device, a folder: never
// waited on), or a content over `limit` bytes, named in the reason.
Result<std::string> ReadInput(const std::string& path, std::size_t limit);

// Finishes or undoes a restore of the catalogue in `baseDB` stopped half-way, as every
// opening of the catalogue does, and says so on `err` (or why it could not).
void FinishRestoreIfAny(const Arguments& args, std::ostream& err, const std::string& baseDB);

}  // namespace zib::cli
