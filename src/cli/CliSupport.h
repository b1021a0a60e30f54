#pragma once
// Pieces shared by the commands: folder arguments and the stored folders.

#include <string>

#include "core/catalogue/Catalogue.h"

namespace zib::cli {

// A folder given on the command line (UTF-8) as a folder value: a Windows-1252 text
// ending with exactly one "/". False with a French reason when it cannot be held.
bool FolderFromArgument(const std::string& utf8, std::string& folder, std::string& error);

// The folders stored by the desktop program, read without writing anything: a value that
// is absent (or a store not created yet) gives the default folder. False with a French
// reason when the store cannot be read.
bool StoredFolders(Folders& folders, std::string& error);

}  // namespace zib::cli
