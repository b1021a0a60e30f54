// sitesum: the checksum of a generated site (see SiteChecksum.h).
//
//   sitesum SITE SCRATCH [FILE...]
//   sitesum --list SITE SCRATCH
//
// With --list, each file's digest instead, one "DIGEST PATH" a line (the form of the lists
// under tests/data/sites/).
//
// SCRATCH is the folder, ending with "/", that held the run's folders (db, wav, html).
// The FILEs (paths relative to SITE) are left out: files that only one of two programs
// compared writes, or writes otherwise.

#include <cstdio>
#include <cstring>

#include "SiteChecksum.h"

int main(int argc, char** argv) {
    const bool list = argc == 4 && std::strcmp(argv[1], "--list") == 0;
    if (argc < 3 || (!list && std::strcmp(argv[1], "--list") == 0)) {
        std::fprintf(stderr, "usage : sitesum [--list] SITE DOSSIER/ [FICHIER...]\n");
        return 2;
    }
    if (list) {
        const auto files = zibbench::SiteFiles(argv[2]);
        std::fputs(zibbench::DigestList(zibbench::SiteDigests(files, argv[3])).c_str(), stdout);
        return 0;
    }
    auto files = zibbench::SiteFiles(argv[1]);
    for (int k = 3; k < argc; ++k) files.erase(argv[k]);
    std::printf("%s (%zu fichiers)\n", zibbench::SiteChecksum(files, argv[2]).c_str(),
                files.size());
    return 0;
}
