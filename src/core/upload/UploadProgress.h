#pragma once
// Follows an lftp run from what it prints: the trace of each command ("+ put -- /site/a.wav
// -o sons/a.wav", from "set cmd:trace yes") and its error lines ("put: Access failed: 550
// ..."), both on one stream. A command is done when the next one starts, or when lftp ends
// well, without an error line of its own: the server accepted it.
//
// Over the transfer of a plan it tells the file under way, the files and bytes sent, the
// clips removed or already absent, and the failures, each with lftp's words. Over any run
// it tells whether the login was refused, a certificate was not trusted (its SHA-1
// fingerprint) or an SSH host key is unknown.

#include <cstdint>
#include <string>
#include <vector>

#include "core/upload/UploadPlan.h"

namespace zib {

struct UploadFailure {
    std::string what;    // the file ("sons/a.wav"), or "" for the connection
    std::string reason;  // lftp's words
    bool operator==(const UploadFailure&) const = default;
};

class UploadProgress {
public:
    // `plan` must outlive the object; an empty plan follows a listing.
    explicit UploadProgress(const UploadPlan& plan);

    // One line of lftp's output, without its line break.
    void Feed(const std::string& line);
    // lftp has ended: `succeeded` when it ended with the code 0. The command under way is
    // done then, or failed when lftp said nothing of it.
    void Finish(bool succeeded);

    // The file being sent ("sons/a.wav"); "" between transfers.
    const std::string& currentFile() const { return current_; }
    int filesSent() const { return filesSent_; }
    int filesTotal() const { return static_cast<int>(plan_.send.size()); }
    std::int64_t bytesSent() const { return bytesSent_; }
    std::int64_t bytesTotal() const { return bytesTotal_; }
    int removed() const { return removed_; }
    int alreadyAbsent() const { return alreadyAbsent_; }
    int removeTotal() const { return static_cast<int>(plan_.remove.size()); }
    // For each file of plan.send, whether the server accepted it.
    const std::vector<bool>& sentOk() const { return sentOk_; }
    // The failures of the files and of the connection (not those of the listings, where a
    // folder the server lacks is no failure).
    const std::vector<UploadFailure>& failures() const { return failures_; }
    // What lftp said when the connection failed ("" when it did not).
    const std::string& connectionError() const { return connectionError_; }

    // The server refused the login name or the password.
    bool loginRefused() const { return loginRefused_; }
    // The fingerprint ("AB:12:...") of the certificate lftp did not trust; "" when none.
    const std::string& untrustedCertificate() const { return untrustedCertificate_; }
    // The SSH server's host key is not among the known ones.
    bool unknownHostKey() const { return unknownHostKey_; }

    // "Envoi de « sons/a.wav » : 2 fichiers sur 7, 3 000 octets sur 12 000 ; 1 son supprimé sur 2"
    std::string StatusLine() const;
    // What was done, from the server's replies: sent, unchanged, removed, already absent,
    // left out, then each failure with its reason (several lines).
    std::string Summary() const;

private:
    enum class Step { None, Other, Listing, Remove, Put };
    void Complete();

    const UploadPlan& plan_;
    Step step_ = Step::None;
    std::size_t stepIndex_ = 0;
    bool stepFailed_ = false;
    bool stepAbsent_ = false;
    std::size_t puts_ = 0, removes_ = 0;
    std::string current_;
    int filesSent_ = 0;
    std::int64_t bytesSent_ = 0, bytesTotal_ = 0;
    int removed_ = 0, alreadyAbsent_ = 0, putFailures_ = 0;
    std::vector<bool> sentOk_;
    std::vector<UploadFailure> failures_;
    std::string connectionError_;
    bool loginRefused_ = false, unknownHostKey_ = false;
    std::string untrustedCertificate_;
};

// The fingerprint in an lftp line that says a certificate is not trusted ("... Not trusted
// ... (AB:12:...)"), "" for any other line.
std::string UntrustedFingerprint(const std::string& line);

}  // namespace zib
