// sitesum: the checksum of a generated site (see SiteChecksum.h).
//
//   sitesum [--list] SITE SCRATCH
//
// With --list, each file's digest instead, one "DIGEST PATH" a line (the form of the lists
// under tests/data/sites/).
//
// SCRATCH is the folder, ending with "/", that held the run's folders (db, wav, html).

#include <cstdio>
#include <cstring>

#include "SiteChecksum.h"

int main(int argc, char** argv) {
    const bool list = argc == 4 && std::strcmp(argv[1], "--list") == 0;
    if (argc != 3 && !list) {
        std::fprintf(stderr, "usage : sitesum [--list] SITE DOSSIER/\n");
        return 2;
    }
    if (list) {
        const auto files = zibbench::SiteFiles(argv[2]);
        std::fputs(zibbench::DigestList(zibbench::SiteDigests(files, argv[3])).c_str(), stdout);
        return 0;
    }
    const auto files = zibbench::SiteFiles(argv[1]);
    std::printf("%s (%zu fichiers)\n", zibbench::SiteChecksum(files, argv[2]).c_str(),
                files.size());
    return 0;
}
