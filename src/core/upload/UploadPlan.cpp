/*
 * Works out what an upload must change on the server and writes the lftp scripts for it.
 * ReadLocalSite and ListingFolders start from the publication record; ParseListing reads the
 * output of the commands ListingScript writes, and MakePlan compares local files, listings and the
 * destination's SentRecord. TransferScript turns the plan into commands, and RecordAfter gives the
 * record for the next comparison. A file's name relative to the site's folder ties these steps
 * together: it selects the listing, keys the sent record and is the target of "put". MakePlan sets
 * neither the connection nor the remote folder of the plan, so both must be filled in before
 * TransferScript.
 */
#include "core/upload/UploadPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "core/upload/LftpScript.h"
#include "core/upload/UploadRun.h"
#include "core/util/Digest.h"
#include "core/util/FileInFolder.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

bool IsWav(const std::string& name) {
    // A shorter name would make `size() - 4` wrap around, and substr would throw.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // The cast matters for UTF-8 names: std::tolower is undefined for a negative char.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".wav";
}

// The folder of a name relative to the site's folder: "images/" for "images/new.gif".
std::string FolderOf(const std::string& remote) {
    // The slash stays in the result, so that it equals the keys made by ListingFolders and its
    // length is exactly what must be cut from a name to get the entry: "images/new.gif" gives
    // "images/", "index.html" gives "".
    const auto slash = remote.rfind('/');
    return slash == std::string::npos ? std::string() : remote.substr(0, slash + 1);
}

const char* const kSons = "sons/";

}  // namespace

RemoteFolder ParseListing(std::string_view text) {
    RemoteFolder out;
    // Set even when `text` is empty, which then reads as a folder without entries. It is up to the
    // caller to tell that from a folder that could not be read.
    out.listed = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line break. Without the test, npos + 1 would be 0, nothing
        // would be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t k = 0;
        while (k < line.size() && line[k] == ' ') ++k;
        std::size_t digits = k;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        // Digits are a size only when a space follows them: "  1234 a.wav" gives "a.wav" the size
        // 1234, while "2024/" is kept whole as a folder. Just one space is dropped after the size,
        // so further ones stay part of the name.
        if (digits > k && digits < line.size() && line[digits] == ' ') {
            const std::string name(line.substr(digits + 1));
            if (!name.empty())
                out.entries[name] = std::stoll(std::string(line.substr(k, digits - k)));
        } else if (k < line.size()) {
            out.entries[std::string(line.substr(k))] = -1;  // a folder: no size
        }
    }
    return out;
}

std::string DestinationKey(const std::string& host, const std::string& user,
                           const std::string& remoteFolder) {
    return UploadScheme(host) + BareHost(host) + " " + user + " " +
           RemoteFolderPath(remoteFolder, "");
}

std::string SentRecordPath(const std::string& destinationKey) {
    // The key holds slashes and spaces, so its digest serves as the file name. That name no longer
    // tells the destination, which is why the record repeats the key inside.
    Digest digest;
    digest.Add(destinationKey);
    return UploadConfigFolder() + "envois/" + digest.Hex();
}

std::string FormatSentRecord(const std::string& key, const SentRecord& record) {
    std::string s = "# Ce que le serveur a confirmé avoir reçu (zibulons upload, « Publier »).\n";
    s += "destination\t" + key + "\n";
    // The name comes last because the parser takes the rest of the line for it: a tab in a name
    // survives, a line break would not.
    for (const auto& [name, file] : record.files)
        s += "fichier\t" + std::to_string(file.size) + "\t" + file.digest + "\t" + name + "\n";
    return s;
}

SentRecord ParseSentRecord(const std::string& key, std::string_view text) {
    SentRecord record;
    // Becomes true only on a line with exactly this destination. Files are gathered before that is
    // known and dropped at the end if it never came.
    bool mine = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line == "destination\t" + key) {
            mine = true;
        } else if (line.rfind("fichier\t", 0) == 0) {
            // 8 is the length of "fichier" and its tab. In "fichier\t42\tab\tx.html", `a` is 10
            // and `b` is 13, which gives the size 42, the digest "ab" and the name "x.html".
            const auto a = line.find('\t', 8),
                       b = a == std::string::npos ? a : line.find('\t', a + 1);
            // One damaged line empties the whole record: the cost is sending pages again, whereas
            // a wrong entry could leave an old page in place.
            if (b == std::string::npos) return {};
            SentFile file;
            try {
                // Throws when there is no number or when it does not fit.
                file.size = std::stoll(line.substr(8, a - 8));
            } catch (...) {
                return {};
            }
            file.digest = line.substr(a + 1, b - a - 1);
            record.files[line.substr(b + 1)] = file;
        }
    }
    return mine ? record : SentRecord{};
}

SentRecord ReadSentRecord(const std::string& key) {
    std::ifstream in(SentRecordPath(key), std::ios::binary);
    // The usual case for a destination that has no record yet.
    if (!in) return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseSentRecord(key, text);
}

Status WriteSentRecord(const std::string& key, const SentRecord& record) {
    ::mkdir(UploadConfigFolder().c_str(), 0700);
    ::mkdir((UploadConfigFolder() + "envois").c_str(), 0700);
    // The results of mkdir are not looked at, since the folders mostly exist already; if one could
    // not be made, the status of this write tells it.
    return WriteFileAtomically(SentRecordPath(key), FormatSentRecord(key, record), 0600);
}

LocalSite ReadLocalSite(const PublicationRecord& record) {
    LocalSite site;
    for (const PublicationRecord::Clip& clip : record.clips) {
        const std::string remote = kSons + clip.name;
        const FileInFolder file = CheckFileInFolder(record.wavFolder, clip.name);
        // A file that fails the check is named with its reason and the others go on, so one bad
        // file does not stop the upload.
        if (!file.ok()) {
            site.leftOut.push_back(remote + " : " +
                                   (file.state == FileInFolder::State::Missing
                                        ? std::string("le fichier manque au dossier des sons")
                                        : "le fichier " + file.reason));
            continue;
        }
        // The folder and the name are simply joined, so `wavFolder` must end with '/'. The digest
        // stays empty: clips are compared by size alone and their bytes are not read here.
        site.files.push_back({remote, record.wavFolder + clip.name, file.size, {}, true});
    }
    site.leftOut.insert(site.leftOut.end(), record.refused.begin(), record.refused.end());
    for (const std::string& name : record.siteFiles) {
        const FileInFolder file = CheckFileInFolder(record.htmlFolder, name);
        if (!file.ok()) {
            site.leftOut.push_back(name + " : " +
                                   (file.state == FileInFolder::State::Missing
                                        ? std::string("le fichier manque au dossier du site")
                                        : "le fichier " + file.reason));
            continue;
        }
        Result<std::string> digest = FileDigest(record.htmlFolder + name);
        // Without a digest MakePlan could not compare the file, so an unreadable one is left out
        // with its reason.
        if (!digest) {
            site.leftOut.push_back(name + " : le fichier est illisible (" + digest.message() + ")");
            continue;
        }
        site.files.push_back({name, record.htmlFolder + name, file.size, *digest, false});
    }
    return site;
}

std::vector<std::string> ListingFolders(const PublicationRecord& record) {
    // The site's own folder comes first, even if no file lies directly in it.
    std::vector<std::string> folders{""};
    for (const std::string& name : record.siteFiles) {
        const std::string folder = FolderOf(name);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Listed even when no clip is published: MakePlan can only find old clips to remove in this
    // listing.
    if (std::find(folders.begin(), folders.end(), kSons) == folders.end()) folders.push_back(kSons);
    return folders;
}

UploadPlan MakePlan(const PublicationRecord& record, const LocalSite& local,
                    const std::map<std::string, RemoteFolder>& remote, const SentRecord& sent) {
    UploadPlan plan;
    plan.skipped = record.leftOut;
    plan.leftOut = local.leftOut;
    // True as soon as one folder is in the map, even if that folder was not read; each folder's
    // own flag is checked below.
    plan.listed = !remote.empty();
    // The server's size of a file, -2 when it lacks it (or its folder could not be read).
    auto remoteSize = [&](const std::string& name) -> std::int64_t {
        // For "images/new.gif" this looks up the folder "images/", then the entry "new.gif".
        // Neither -2 nor the -1 of a folder can equal a real size, so such a file is sent.
        const auto folder = remote.find(FolderOf(name));
        if (folder == remote.end() || !folder->second.listed) return -2;
        const auto entry = folder->second.entries.find(name.substr(FolderOf(name).size()));
        return entry == folder->second.entries.end() ? -2 : entry->second;
    };
    // The folder decides the group, not the file type: any root file but "index.html" is a page, a
    // feed included, and "images/index.html" counts as a picture.
    std::vector<PlannedFile> pictures, pages, index;
    for (const PlannedFile& file : local.files) {
        bool same = remoteSize(file.remote) == file.size;
        // An equal size is not enough here: a page of 5120 bytes on both sides is still sent if
        // the record lacks it or holds another digest.
        if (same && !file.clip) {
            const auto was = sent.files.find(file.remote);
            same = was != sent.files.end() && was->second.size == file.size &&
                   was->second.digest == file.digest;
        }
        if (same) {
            plan.unchanged.push_back(file);
        } else if (file.clip) {
            // Clips enter the list at once, the other groups only after the loop, so every clip
            // precedes the first page.
            plan.send.push_back(file);
        } else {
            (file.remote == "index.html"     ? index
             : FolderOf(file.remote).empty() ? pages
                                             : pictures)
                .push_back(file);
        }
    }
    // The pages last, the index after every page it links to.
    for (auto* group : {&pictures, &pages, &index})
        plan.send.insert(plan.send.end(), group->begin(), group->end());

    // Every other clip of the server goes; a published clip that could not be sent stays.
    if (const auto clips = remote.find(kSons); clips != remote.end() && clips->second.listed) {
        // (A published clip missing here, or left out, stays on the server too.)
        std::set<std::string> keep;
        for (const PublicationRecord::Clip& clip : record.clips) keep.insert(clip.name);
        // The size test spares a folder named like a clip. The ending is matched in any case, but
        // the comparison with the published names is exact.
        for (const auto& [name, size] : clips->second.entries)
            if (size >= 0 && IsWav(name) && !keep.count(name)) plan.remove.push_back(name);
    }
    return plan;
}

std::string ListingScript(const LftpConnection& connection, const UploadLimits& limits,
                          const std::string& remoteFolder, const std::vector<std::string>& folders,
                          const std::vector<std::string>& outputs) {
    std::string s = ConnectionScript(connection, limits);
    // A folder the server lacks is no failure: it is empty.
    s += "set cmd:fail-exit no\n";
    // Stops at the shorter list. The "--" keeps a path from being read as an option.
    for (std::size_t k = 0; k < folders.size() && k < outputs.size(); ++k)
        s += "cls -1sB --filesize --block-size=1 -- " +
             LftpQuote(RemoteFolderPath(remoteFolder, folders[k])) + " > " + LftpQuote(outputs[k]) +
             "\n";
    // lftp ends with the status of its last command: that of a folder the server lacks
    // must not make the listing a failure.
    s += "set cmd:fail-exit yes\n";
    return s;
}

Status TransferScript(const UploadPlan& plan, const UploadLimits& limits, std::string& script) {
    // Everything is checked before any text is written, and `script` is assigned only at the end:
    // on failure the caller's string is unchanged.
    if (Status st = CheckConnection(plan.connection); !st) return st;
    for (const PlannedFile& file : plan.send)
        if (HasControl(file.remote) || HasControl(file.local))
            return Status::Fail("Le nom « " + file.remote +
                                " » contient un caractère de contrôle.");
    // The name is put after "sons/", so a '/' could lead out of it, as "../index.html" would.
    for (const std::string& name : plan.remove)
        if (HasControl(name) || name.find('/') != std::string::npos)
            return Status::Fail("Le nom « " + name + " » ne peut pas être supprimé du serveur.");
    if (HasControl(plan.remoteFolder))
        return Status::Fail("Le dossier du serveur contient un caractère de contrôle.");

    std::string s = ConnectionScript(plan.connection, limits);
    // The folders the files go to are made when the server lacks them.
    s += "set cmd:fail-exit no\n";
    std::vector<std::string> folders{""};
    // The loop below adds this folder for clips to send; here it is added for a plan that only
    // removes some.
    if (!plan.remove.empty()) folders.push_back(kSons);
    for (const PlannedFile& file : plan.send)
        if (std::find(folders.begin(), folders.end(), FolderOf(file.remote)) == folders.end())
            folders.push_back(FolderOf(file.remote));
    // "-p" makes the parent folders too. "-f" keeps lftp quiet about a folder that exists, because
    // UploadProgress takes an error line as a failure.
    for (const std::string& folder : folders)
        s += "mkdir -p -f " + LftpQuote(RemoteFolderPath(plan.remoteFolder, folder)) + "\n";
    s += "set cmd:fail-exit yes\n";
    // Must succeed before anything else runs: the names given to "rm" and "put" are relative, and
    // in another folder they would hit other files.
    s += "cd " + LftpQuote(RemoteFolderPath(plan.remoteFolder, "")) + "\n";
    // A clip already gone from the server is no failure.
    s += "set cmd:fail-exit no\n";
    // One command per clip in the order of the plan: UploadProgress finds the clip by counting the
    // "rm" lines.
    for (const std::string& name : plan.remove) s += "rm -- " + LftpQuote(kSons + name) + "\n";
    // A file that cannot be sent stops the upload: the pages, sent last, never link to
    // clips the server lacks.
    s += "set cmd:fail-exit yes\n";
    // The same holds here: the n-th "put" must be the n-th entry of `plan.send`.
    for (const PlannedFile& file : plan.send)
        s += "put -- " + LftpQuote(file.local) + " -o " + LftpQuote(file.remote) + "\n";
    // lftp ends with the status of its last command: a clip already absent is no failure.
    s += "set cmd:fail-exit yes\n";
    script = std::move(s);
    return Status::Ok();
}

SentRecord RecordAfter(const UploadPlan& plan, const std::vector<bool>& sentOk) {
    // Built anew rather than from the old record, so a page whose sending failed has no entry and
    // is sent next time even if the server shows the right size.
    SentRecord record;
    for (const PlannedFile& file : plan.unchanged)
        if (!file.clip) record.files[file.remote] = {file.size, file.digest};
    // A file beyond the end of `sentOk` counts as not confirmed.
    for (std::size_t k = 0; k < plan.send.size(); ++k)
        if (!plan.send[k].clip && k < sentOk.size() && sentOk[k])
            record.files[plan.send[k].remote] = {plan.send[k].size, plan.send[k].digest};
    return record;
}

}  // namespace zib
