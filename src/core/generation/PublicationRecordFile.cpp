// The record of the publication, as the last file of a generation.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/catalogue/Rules.h"
#include "core/generation/PublicationRecord.h"
#include "core/generation/SiteFiles.h"
#include "core/text/Cp1252.h"
#include "core/util/Errors.h"
#include "core/util/FileInFolder.h"
#include "core/util/Posix.h"

namespace zib {

FilePlan::File PublicationRecordFile(const SiteModel& model,
                                     const std::vector<std::string>& leftOut, const FilePlan& plan,
                                     std::shared_ptr<std::vector<std::string>> problems) {
    FilePlan::File file{
        .folder = model.BaseHTML, .name = kPublicationRecordName, .kind = FilePlan::Kind::Plain};
    file.renamedLast = true;
    // A record that was not brought up to date must not be used: it would send the old list
    // of clips beside the new pages.
    const std::string path = model.BaseHTML + kPublicationRecordName;
    file.notWritten = [path]() -> std::string {
        if (::unlink(ToFsPath(path).c_str()) != 0 && errno != ENOENT)
            return " ; l'ancien enregistrement n'a pas pu être supprimé (" + FrenchReason(errno) +
                   ") : ne publiez pas";
        return {};
    };

    // The upload runs later, maybe from another working folder: relative folders of this
    // run are written as the absolute folders they name now.
    auto record = std::make_shared<PublicationRecord>();
    std::error_code ec;
    auto absolute = [&](const std::string& folder) {
        if (ec) return std::string();
        std::string p = std::filesystem::absolute(ToFsPath(folder), ec).string();
        if (!p.empty() && p.back() != '/') p += '/';
        return p;
    };
    record->htmlFolder = absolute(model.BaseHTML);
    record->wavFolder = absolute(model.BaseWAV);
    const std::string db = absolute(model.BaseDB);
    if (ec) {
        file.refusal = "le dossier courant est introuvable : " + FrenchReason(ec.value());
        return file;
    }
    for (const std::string* folder :
         std::initializer_list<const std::string*>{&record->htmlFolder, &record->wavFolder, &db})
        if (folder->find_first_of("\t\r\n") != std::string::npos) {
            file.refusal = "le dossier « " + *folder +
                           " » contient une tabulation ou un saut de "
                           "ligne";
            return file;
        }
    record->settingsDigest = SiteSettingsDigest(model.site);
    record->leftOut = leftOut;

    // Every file of the HTML folder the plan writes or keeps, by its path in the folder.
    std::vector<std::pair<std::size_t, std::string>> siteFiles;
    for (std::size_t k = 0; k < plan.Size(); ++k) {
        const FilePlan::File& f = plan.Planned(k);
        const std::string full = f.folder + f.name;
        if (full.compare(0, model.BaseHTML.size(), model.BaseHTML) != 0) continue;
        if (f.name == kMacroFileName && f.folder == model.BaseHTML) continue;
        if (!f.refusal.empty() || f.name.empty() || f.name.back() == '/') continue;
        siteFiles.emplace_back(k, Cp1252ToUtf8(full.substr(model.BaseHTML.size())));
    }
    model.ForEachSent([&](const SonEntry& clip) {
        record->clips.push_back({Cp1252ToUtf8(model.Fichier(clip)), clip.Taille});
    });

    file.write = [record, siteFiles, db, problems, &plan](TextWriter& out, ClipTally&) {
        // Written once every other file is: the files are looked at as they now are.
        const std::string oldScript = record->htmlFolder + kOldUploadScriptName;
        if (::unlink(oldScript.c_str()) != 0 && errno != ENOENT)
            problems->push_back("L'ancien script d'envoi « " + oldScript +
                                " » n'a pas pu être supprimé (" + FrenchReason(errno) +
                                ") : ne l'utilisez pas.");
        for (const char* name : {"Pages.db", "Auteurs.db", "Sons.db"})
            record->catalogue.push_back(IdentityOf(db + name));
        auto refuse = [&](const std::string& name, const FileInFolder& f) {
            record->refused.push_back(name + " : le fichier " + f.reason);
            problems->push_back("Le fichier « " + name + " » du dossier du site " + f.reason +
                                " : il n'est jamais envoyé.");
        };
        std::vector<std::string> planned;
        for (const auto& entry : siteFiles) planned.push_back(entry.second);
        std::sort(planned.begin(), planned.end());
        // A file that could not be written is reported already; one missing was kept
        // nowhere.
        for (const auto& [number, name] : siteFiles) {
            if (plan.Failed(number)) continue;
            const FileInFolder f = CheckFileInFolder(record->htmlFolder, name);
            if (f.ok())
                record->siteFiles.push_back(name);
            else if (f.state == FileInFolder::State::Refused)
                refuse(name, f);
        }
        std::sort(record->siteFiles.begin(), record->siteFiles.end());
        // The pages and pictures beside them that the run did not write, where they are no
        // regular file of the folder (a link to a secret, a pipe): never sent, and named so
        // that the webmaster sees why.
        for (const std::string sub : {"", "images/"}) {
            DIR* d = ::opendir((record->htmlFolder + sub).c_str());
            if (!d) continue;
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(d)) {
                const std::string n = sub + e->d_name;
                const bool page = n.size() > 5 && n.compare(n.size() - 5, 5, ".html") == 0;
                // A name with a control character is no page of the site, nor a line of the
                // record.
                const bool plain = std::none_of(n.begin(), n.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 32 || c == 127;
                });
                if (e->d_name[0] == '.' || (sub.empty() && !page) || !plain) continue;
                if (!std::binary_search(planned.begin(), planned.end(), n)) names.push_back(n);
            }
            ::closedir(d);
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                const FileInFolder f = CheckFileInFolder(record->htmlFolder, name);
                if (f.state == FileInFolder::State::Refused) refuse(name, f);
            }
        }
        out.Put(FormatPublicationRecord(*record));
    };
    return file;
}

}  // namespace zib
