#pragma once
// The folders and the three open catalogue files: what the main window (or a command of
// the command line) owns for the whole run.

#include <memory>
#include <string>
#include <vector>

#include "core/catalogue/CatalogueFiles.h"
#include "core/settings/Folders.h"

namespace zib {

class Catalogue {
public:
    explicit Catalogue(Access access = Access::ReadWrite) : access_(access) {}
    ~Catalogue() { Close(); }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    Folders folders;

    // Opens SonFile, AuteurFile and PageFile from folders.BaseDB, in this order, after
    // finishing or undoing a restore of that catalogue that was stopped half-way (see
    // RestoreNotice).
    void Open();
    // Closes SonFile, AuteurFile and PageFile, in this order.
    void Close();
    // Close, then Open.
    void Reopen() {
        Close();
        Open();
    }
    bool IsOpen() const { return SonFile != nullptr; }

    // One line per catalogue file that could not be opened (UTF-8), empty when all are.
    std::vector<std::string> OpenErrors() const;
    // True when Auteurs.db holds more authors than the generation can place.
    bool TooManyAuthors() const { return AuteurFile && AuteurFile->Count() > kMaxAuteurs; }
    // What the last Open did about a restore that had been interrupted, for the user
    // (UTF-8): finished or undone, or why it could be neither (RestoreUnfinished); empty
    // when there was none.
    const std::string& RestoreNotice() const { return restoreNotice_; }
    // True when such a restore could be neither finished nor undone: the three files may
    // not belong together, and the generation refuses them.
    bool RestoreUnfinished() const { return restoreUnfinished_; }

    std::unique_ptr<CPageFile> PageFile;
    std::unique_ptr<CAuteurFile> AuteurFile;
    std::unique_ptr<CSonFile> SonFile;

private:
    Access access_;
    std::string restoreNotice_;
    bool restoreUnfinished_ = false;
};

// "Constantes mal dimensionnées", then how many authors the catalogue holds and how many
// the generation accepts (UTF-8).
std::string TooManyAuthorsMessage(std::int32_t authors);

}  // namespace zib
