#pragma once
// Follows an upload from what lftp prints while it runs the upload script: the trace of each
// command ("+ put -- a.wav -o a.wav", from "set cmd:trace yes") and its error lines
// ("put: /site/sons/a.wav: No such file or directory"). Knowing from the plan the files to
// send and their sizes, it tells the file under way, the files and bytes sent out of the
// total, the clips removed from the server and the failures, each with lftp's reason.
//
// A command is done when the next one starts, or when lftp ends well, without an error line
// of its own. The pages go in one command: they count as sent together.

#include <cstdint>
#include <string>
#include <vector>

#include "core/upload/LftpScript.h"

namespace zib {

struct UploadFile {
    std::string name;  // the clip's file name, or the page's (UTF-8)
    std::int64_t size = 0;
    bool page = false;  // an HTML page of the site's folder, not a clip
    bool operator==(const UploadFile&) const = default;
};

// The files a plan sends: its clips, in order, then the HTML pages of its site folder
// (sorted by name), with their sizes on disk (0 for a file that cannot be read).
std::vector<UploadFile> FilesToSend(const UploadPlan& plan);

struct UploadFailure {
    std::string what;    // the file, or "" for the connection and the server's folders
    std::string reason;  // lftp's words
    bool operator==(const UploadFailure&) const = default;
};

class UploadProgress {
public:
    UploadProgress(const UploadPlan& plan, std::vector<UploadFile> files);

    // One line of lftp's output, without its line break.
    void Feed(const std::string& line);
    // lftp has ended: `succeeded` when it ended with the code 0. The command under way is
    // done then, or failed when lftp said nothing of it.
    void Finish(bool succeeded);

    // The file (or "images", or "pages") being sent; "" between transfers.
    const std::string& currentFile() const { return current_; }
    int filesSent() const { return filesSent_; }
    int filesTotal() const { return static_cast<int>(files_.size()); }
    std::int64_t bytesSent() const { return bytesSent_; }
    std::int64_t bytesTotal() const { return bytesTotal_; }
    int removed() const { return removed_; }
    int removeTotal() const { return static_cast<int>(plan_.remove.size()); }
    const std::vector<UploadFailure>& failures() const { return failures_; }

    // The server refused the login name or the password.
    bool loginRefused() const { return loginRefused_; }
    // The fingerprint ("AB:12:...") of the certificate lftp did not trust; "" when none.
    const std::string& untrustedCertificate() const { return untrustedCertificate_; }
    // The SSH server's host key is not among the known ones.
    bool unknownHostKey() const { return unknownHostKey_; }

    // "Envoi de « a.wav » : 2 fichiers sur 7, 3 000 octets sur 12 000 ; 1 son supprimé sur 2"
    std::string StatusLine() const;
    // What was done: sent, removed, then each failure named with its reason (several lines).
    std::string Summary() const;

private:
    enum class Step { None, Other, Remove, Put, Images, Pages };
    void Complete();

    UploadPlan plan_;
    std::vector<UploadFile> files_;
    std::size_t clips_ = 0;  // files_[0, clips_) are the clips, the pages follow
    Step step_ = Step::None;
    std::size_t stepIndex_ = 0;  // the clip of a Put, the name of a Remove
    bool stepFailed_ = false;
    std::size_t puts_ = 0, removes_ = 0;
    std::string current_;
    int filesSent_ = 0;
    std::int64_t bytesSent_ = 0, bytesTotal_ = 0;
    int removed_ = 0;
    std::vector<UploadFailure> failures_;
    bool loginRefused_ = false, unknownHostKey_ = false;
    std::string untrustedCertificate_;
};

// The fingerprint in an lftp line that says a certificate is not trusted ("... NOT trusted
// ... (AB:12:...)"), "" for any other line.
std::string UntrustedFingerprint(const std::string& line);

}  // namespace zib
