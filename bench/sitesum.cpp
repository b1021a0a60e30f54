// sitesum: the checksum of a generated site (see SiteChecksum.h).
//
//   sitesum SITE SCRATCH [FILE...]
//
// SCRATCH is the folder, ending with "/", that held the run's folders (db, wav, html).
// The FILEs (paths relative to SITE) are left out: files that only one of two programs
// compared writes, or writes otherwise.

#include <cstdio>

#include "SiteChecksum.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage : sitesum SITE DOSSIER/ [FICHIER...]\n");
        return 2;
    }
    auto files = zibbench::SiteFiles(argv[1]);
    for (int k = 3; k < argc; ++k) files.erase(argv[k]);
    std::printf("%s (%zu fichiers)\n", zibbench::SiteChecksum(files, argv[2]).c_str(),
                files.size());
    return 0;
}
