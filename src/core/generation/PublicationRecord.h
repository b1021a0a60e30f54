#pragma once
// The record of what a generation published, written last by every run into the HTML
// folder and read by the upload, which builds its plan from it and from the settings of
// the day it runs (server, login, folder on the server). It is a plain text file, never
// sent:
//
//     # Publication du site des zibulons : écrite par la génération, lue par l'envoi.
//     publication 1
//     dossier-html	/home/moi/kiro/
//     dossier-sons	/home/moi/sons/
//     catalogue	1024	1718000000123456789	393222	/home/moi/kiro/generateur/Pages.db
//     catalogue	...	Auteurs.db, then Sons.db (size, modification time in ns, inode)
//     reglages	3f2a...                  (the digest of the settings the pages show)
//     fichier	index.html               (pages, feed, starter pages, images/NAME)
//     son	52340	a.wav                  (a published clip and its size)
//     ecarte	Son n° 3 (« x ») : ...     (a clip the catalogue's rules left out)
//     refuse	x.html : le fichier est un lien symbolique qui mène hors du dossier (...)
//                                      (a page or picture of the folder that is no regular
//                                      file of it, which the run did not write)
//
// Fields are separated by one tab; the last field of a line is the rest of it. Names and
// paths are UTF-8 (the form of the catalogue's Windows-1252 texts on disk): no catalogue
// name holds a tab or a line break (the catalogue's rules), the folders are checked.
//
// The catalogue files' identity and the settings' digest tell a later upload whether the
// pages still show what the catalogue and the settings hold: a catalogue file written
// since (or replaced by a restore) has another size, time or inode.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/SiteSettings.h"
#include "core/util/Status.h"

namespace zib {

// The record's name in the HTML folder.
inline constexpr const char* kPublicationRecordName = ".zibulons-publication";
// The macro file of the FTP client, written by the run but no file of the site.
inline constexpr const char* kMacroFileName = "macros";
// The upload script older versions wrote beside the pages, removed by every run.
inline constexpr const char* kOldUploadScriptName = "upload.lftp";

// What tells whether a file changed, without reading it.
struct FileIdentity {
    std::string path;  // on disk (UTF-8), absolute
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

struct PublicationRecord {
    std::string htmlFolder;  // absolute, on disk, ending with "/"
    std::string wavFolder;   // absolute, on disk, ending with "/"
    // Pages.db, Auteurs.db, Sons.db, as the run found them.
    std::vector<FileIdentity> catalogue;
    std::string settingsDigest;  // SiteSettingsDigest of the run's settings
    // The files of the site beside the clips, relative to htmlFolder ("images/new.gif"),
    // sorted by name.
    std::vector<std::string> siteFiles;
    struct Clip {
        std::string name;  // in the sound folder
        std::int64_t size = 0;
        bool operator==(const Clip&) const = default;
    };
    std::vector<Clip> clips;           // the published clips, newest first
    std::vector<std::string> leftOut;  // the clips the catalogue's rules left out
    // Pages and pictures of the HTML folder the run did not write that are no regular file
    // of it, each "NAME : le fichier ...": never sent, named by the upload.
    std::vector<std::string> refused;
    bool operator==(const PublicationRecord&) const = default;
};

// The digest of the settings the generated files show: the addresses and the budget (not
// the server, the login nor the folder on the server, which the upload takes as they are
// the day it runs).
std::string SiteSettingsDigest(const SiteSettings& site);

std::string FormatPublicationRecord(const PublicationRecord& record);
// Fails with a French reason when the text is not such a record.
Result<PublicationRecord> ParsePublicationRecord(std::string_view text);
// The record of the HTML folder `htmlFolder` (on disk, ending with "/"); the reason, naming
// the file and asking for a generation, when it is missing or unreadable.
Result<PublicationRecord> ReadPublicationRecord(const std::string& htmlFolder);
// The text of the record file at `path` (on disk), read up to a little past 64 MiB: 0, or
// the errno of the failure (ENOENT when absent, EISDIR for what is no regular file, which
// is never waited on).
int ReadPublicationRecordText(const std::string& path, std::string& text);

// Why the pages of `record` no longer show what the catalogue and `site` hold (French,
// "le catalogue (Sons.db) a changé depuis la dernière génération"); empty when they still do.
std::string StaleReason(const PublicationRecord& record, const SiteSettings& site);

}  // namespace zib
