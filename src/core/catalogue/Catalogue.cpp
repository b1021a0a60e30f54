/*
 * Settles an interrupted restore of the catalogue folder before the three files are opened, and
 * keeps the outcome for the caller to show. A restore that cannot be settled does not stop the
 * opening: callers have to ask RestoreUnfinished.
 */
#include "core/catalogue/Catalogue.h"

#include "core/catalogue/Backups.h"
#include "core/text/FrenchNumbers.h"

namespace zib {

void Catalogue::Open() {
    // A restore stopped half-way would leave files of two catalogues side by side.
    Result<std::string> restore = FinishInterruptedRestore(folders.BaseDB);
    // Success gives the text of what was done, empty when no restore was pending; failure gives
    // the reason instead.
    restoreNotice_ = restore ? *restore : restore.message();
    restoreUnfinished_ = !restore;
    SonFile = std::make_unique<CSonFile>(folders.BaseDB + "Sons.db", folders.BaseWAV, access_);
    AuteurFile = std::make_unique<CAuteurFile>(folders.BaseDB + "Auteurs.db", access_);
    PageFile = std::make_unique<CPageFile>(folders.BaseDB + "Pages.db", access_);
}

void Catalogue::Close() {
    SonFile.reset();
    AuteurFile.reset();
    PageFile.reset();
}

std::vector<std::string> Catalogue::OpenErrors() const {
    std::vector<std::string> out;
    // A closed file is a null pointer and adds no line.
    if (SonFile && !SonFile->OpenError().empty()) out.push_back(SonFile->OpenError());
    if (AuteurFile && !AuteurFile->OpenError().empty()) out.push_back(AuteurFile->OpenError());
    if (PageFile && !PageFile->OpenError().empty()) out.push_back(PageFile->OpenError());
    return out;
}

std::string TooManyAuthorsMessage(std::int32_t authors) {
    return "Constantes mal dimensionnées : le catalogue compte " +
           CountOf(authors, "auteur", "auteurs") + ", la génération n'en accepte que " +
           std::to_string(kMaxAuteurs) + ".";
}

}  // namespace zib
