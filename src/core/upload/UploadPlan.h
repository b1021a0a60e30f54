#pragma once
// The plan of an upload, made when it runs: from the record of the last generation
// (core/generation/PublicationRecord.h), the settings of the day (server, login, folder on
// the server), a listing of the server's folders and what the server confirmed receiving
// the last times (SentRecord).
//
// - A published clip is sent when the server lacks it or holds it with another size; a
//   clip the server holds with the same size stays as it is.
// - A page, picture or feed is sent when the server lacks it, holds another size, or when
//   its bytes differ from those the server last confirmed receiving at this destination
//   (a digest of them is kept): a page changes without changing size (a date in it).
// - Every other ".wav" of the server's "sons/" folder is removed; nothing else is ever
//   removed.
// - Only regular files inside the HTML and the sound folders are sent, by name: a link
//   that leads out, a pipe, a device, a socket is left out and named; so is a published
//   clip whose file is missing (the server keeps its copy, if any).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/generation/PublicationRecord.h"
#include "core/upload/LftpScript.h"
#include "core/util/Status.h"

namespace zib {

// One folder of the server as a listing gave it: each entry's size in bytes, -1 for an
// entry that is no file (a folder).
struct RemoteFolder {
    bool listed = false;  // false: the folder could not be read (missing, refused)
    std::map<std::string, std::int64_t> entries;
};
// Reads the output of "cls -1sB --filesize --block-size=1": one entry a line, its size
// before it (none for a folder).
RemoteFolder ParseListing(std::string_view text);

// What the server of one destination (server, login, folder) confirmed receiving: for each
// file of the site but the clips, by its name on the server, its size and digest.
struct SentFile {
    std::int64_t size = 0;
    std::string digest;
    bool operator==(const SentFile&) const = default;
};
struct SentRecord {
    std::map<std::string, SentFile> files;
    bool operator==(const SentRecord&) const = default;
};
// The destination as one text: "ftps://h:21 zib /www/".
std::string DestinationKey(const std::string& host, const std::string& user,
                           const std::string& remoteFolder);
// The file of a destination's record, under the program's folder ("envois/...").
std::string SentRecordPath(const std::string& destinationKey);
std::string FormatSentRecord(const std::string& destinationKey, const SentRecord& record);
// An unreadable record, or one of another destination, reads as empty (everything is then
// compared by size and sent).
SentRecord ParseSentRecord(const std::string& destinationKey, std::string_view text);
SentRecord ReadSentRecord(const std::string& destinationKey);
Status WriteSentRecord(const std::string& destinationKey, const SentRecord& record);

struct PlannedFile {
    std::string remote;  // relative to the site's folder: "index.html", "sons/a.wav"
    std::string local;   // the path on disk
    std::int64_t size = 0;
    std::string digest;  // the bytes' digest (pages, pictures, feed); empty for a clip
    bool clip = false;
    bool operator==(const PlannedFile&) const = default;
};

// The local side: every file of the record looked at (and read, but the clips).
struct LocalSite {
    std::vector<PlannedFile> files;    // the clips first (newest first), then the others
    std::vector<std::string> leftOut;  // "sons/x.wav : est un lien symbolique ..."
};
LocalSite ReadLocalSite(const PublicationRecord& record);

struct UploadPlan {
    LftpConnection connection;
    std::string remoteFolder;  // the site's folder on the server, as set
    // Whether the server's folders were read; when not, everything is sent and nothing
    // removed.
    bool listed = false;
    std::vector<PlannedFile> send;       // in the order they go: clips, pictures, pages, index
    std::vector<PlannedFile> unchanged;  // the server holds them as they are
    std::vector<std::string> remove;     // names of clips in "sons/"
    std::vector<std::string> leftOut;    // files not sent, each with its reason (UTF-8)
    std::vector<std::string> skipped;    // the clips the generation's rules left out
};

// The folders to list, relative to the site's folder: "", then "images/"-like folders of the
// site's files, then "sons/".
std::vector<std::string> ListingFolders(const PublicationRecord& record);

// The plan; `remote` holds the listings by folder (as ListingFolders names them).
UploadPlan MakePlan(const PublicationRecord& record, const LocalSite& local,
                    const std::map<std::string, RemoteFolder>& remote, const SentRecord& sent);

// The script that lists the server's `folders` of the site's folder `remoteFolder`, each
// into the local file of the same rank of `outputs`. The connection must have passed
// CheckConnection; the paths of `outputs` must hold no control character.
std::string ListingScript(const LftpConnection& connection, const UploadLimits& limits,
                          const std::string& remoteFolder, const std::vector<std::string>& folders,
                          const std::vector<std::string>& outputs);
// The script that carries the plan out: the folders it needs made, the clips removed, then
// every file sent by name ("put -- LOCAL -o REMOTE"), no wildcard. Fails when a name or a
// path could change what lftp does (a control character).
Status TransferScript(const UploadPlan& plan, const UploadLimits& limits, std::string& script);

// The server's record after a transfer: what was sent (`sentOk`, indices into plan.send)
// and what stayed as it was, for the files that are no clips.
SentRecord RecordAfter(const UploadPlan& plan, const std::vector<bool>& sentOk);

}  // namespace zib
