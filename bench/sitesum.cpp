// sitesum: the checksum of a generated site (see SiteChecksum.h).
//
//   sitesum SITE SCRATCH
//
// SCRATCH is the folder, ending with "/", that held the run's folders (db, wav, html).

#include <cstdio>

#include "SiteChecksum.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage : sitesum SITE DOSSIER/\n");
        return 2;
    }
    const auto files = zibbench::SiteFiles(argv[1]);
    std::printf("%s (%zu fichiers)\n", zibbench::SiteChecksum(files, argv[2]).c_str(),
                files.size());
    return 0;
}
