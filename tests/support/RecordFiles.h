#pragma once
// The records of a catalogue file as another reader finds them on disk.

#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue/CatalogueFiles.h"

namespace zibtest {

// Every record of the file at `path`, in order, read without a lock. `extra` goes to the
// file's constructor before the access (the WAV folder of Sons.db).
template <class File, class... Extra>
std::vector<typename File::Record> ReadAll(const std::string& path, Extra... extra) {
    std::vector<typename File::Record> out;
    File f(path, extra..., zib::Access::ReadOnly);
    f.First();
    for (std::int32_t i = 0; i < f.Count(); ++i) {
        typename File::Record r;
        f.GetRecord(r);
        out.push_back(r);
        f.Next();
    }
    return out;
}

}  // namespace zibtest
