// The lftp upload script of a generation.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/generation/SiteFiles.h"
#include "core/text/Cp1252.h"
#include "core/upload/LftpScript.h"
#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib {

FilePlan::File UploadScriptFile(const SiteModel& model, const std::vector<std::string>& leftOut) {
    FilePlan::File file{
        .folder = model.BaseHTML, .name = kUploadScriptName, .kind = FilePlan::Kind::Plain};
    file.renamedLast = true;
    // A script that was not brought up to date must not be run: it would upload the old
    // list of clips beside the new pages, or remove clips still published.
    const std::string path = model.BaseHTML + kUploadScriptName;
    file.notWritten = [path]() -> std::string {
        if (::unlink(ToFsPath(path).c_str()) != 0 && errno != ENOENT)
            return " ; l'ancien script n'a pas pu être supprimé (" + FrenchReason(errno) +
                   ") : ne l'utilisez pas";
        return {};
    };

    auto plan = std::make_shared<UploadPlan>();
    plan->host = UploadHost(model.site);
    plan->user = model.site.login;
    plan->remoteSounds = RemoteSoundsFolder(model.site);
    // The script is run later, maybe from another working folder: relative folders of
    // this run are written as the absolute folders they name now.
    std::error_code ec;
    plan->localWav = std::filesystem::absolute(ToFsPath(model.BaseWAV), ec).string();
    if (!ec) plan->localHtml = std::filesystem::absolute(ToFsPath(model.BaseHTML), ec).string();
    if (ec) {
        file.refusal = "le dossier courant est introuvable : " + FrenchReason(ec.value());
        return file;
    }
    plan->skipped = leftOut;
    model.ForEachPublished([&](const SonEntry& son) {
        if (son.DateAjout < model.DateMax) plan->upload.push_back(Cp1252ToUtf8(model.Fichier(son)));
    });
    // Removed oldest first, as the macro file does. The names are converted one at a time,
    // never all held: they are asked for in order, twice.
    struct Removed {
        const SiteModel& model;
        ClipTable::OldestNames names = model.clips.FromOldest();
        std::size_t next = 0;  // the name `names` gives next
        std::string_view operator()(std::size_t i, std::string& converted) {
            if (i < next) {
                names = model.clips.FromOldest();
                next = 0;
            }
            std::string_view name;
            for (; next <= i; ++next) name = names.Next();
            if (!IsAscii(name)) return converted = Cp1252ToUtf8(name);
            return name;  // the same in UTF-8
        }
    };
    auto removed = std::make_shared<Removed>(Removed{model});
    const std::size_t count = model.UnpublishedCount();
    auto removeName = [removed](std::size_t i, std::string& scratch) {
        return (*removed)(i, scratch);
    };
    // The names to remove are not checked again: each one passed the same rule
    // (VerifierFichier) when Sons.db was read, or its clip was left out of the run.
    if (Status checked = CheckLftpPlan(*plan, 0, removeName); !checked) {
        file.refusal = checked.message();
        return file;
    }
    file.write = [plan, count, removeName](TextWriter& out, ClipTally&) {
        WriteLftpScript(*plan, count, removeName, [&](std::string_view piece) { out.Put(piece); });
    };
    return file;
}

}  // namespace zib
