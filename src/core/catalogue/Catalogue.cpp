/*
 * Opens the three record files of a catalogue from its folders, closes them again and gathers the
 * messages of those that failed to open.
 */
#include "core/catalogue/Catalogue.h"

namespace zib {

void Catalogue::Open() {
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
    // A closed catalogue has null pointers and so gives an empty list, just as a fully opened one
    // does.
    std::vector<std::string> out;
    if (SonFile && !SonFile->OpenError().empty()) out.push_back(SonFile->OpenError());
    if (AuteurFile && !AuteurFile->OpenError().empty()) out.push_back(AuteurFile->OpenError());
    if (PageFile && !PageFile->OpenError().empty()) out.push_back(PageFile->OpenError());
    return out;
}

}  // namespace zib
