#pragma once
// Failed system calls explained in French, whatever the locale the program runs in: the
// command line and the windows give the same text for the same error.

#include <string>

namespace zib {

// The French reason for an errno value ("Aucun fichier ou dossier de ce type" for ENOENT),
// without a final full stop. An error the table does not hold is named by its number.
std::string FrenchReason(int errnum);

}  // namespace zib
