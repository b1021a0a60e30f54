#pragma once
// The program's three folders: the catalogue's, the clips' and the generated site's.

#include <string>

namespace zib {

// The three folders, as Windows-1252 texts ending with "/".
struct Folders {
    std::string BaseDB;
    std::string BaseWAV;
    std::string BaseHTML;
    bool operator==(const Folders&) const = default;
};

}  // namespace zib
