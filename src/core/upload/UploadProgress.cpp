/*
 * Turns lftp's output, fed line by line, into counts, failures and French texts for the user. A
 * trace line closes the command before it through Complete and opens the next one; any other
 * non-empty line marks the open command as failed. Traces are matched to the plan by rank alone,
 * the n-th "put" with the n-th file to send, so the plan must not change during the run. Finish
 * has to follow the last line, since no later trace closes the last command.
 */
#include "core/upload/UploadProgress.h"

#include <algorithm>
#include <cctype>

#include "core/text/FrenchNumbers.h"

namespace zib {

namespace {

// With position 0, rfind compares only at the start and does not search the rest of the string.
bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool Contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string UntrustedFingerprint(const std::string& line) {
    if (!Contains(Lower(line), "not trusted")) return {};
    // lftp puts the fingerprint in parentheses at the end of its message.
    for (std::size_t open = line.rfind('('); open != std::string::npos;
         open = open == 0 ? std::string::npos : line.rfind('(', open - 1)) {
        // The search runs from the last '(' to the first. It ends after one at index 0, where
        // `open - 1` would wrap around and start the search over.
        const std::size_t close = line.find(')', open);
        if (close == std::string::npos) continue;
        std::string inside = line.substr(open + 1, close - open - 1);
        // Passes over other text in parentheses, such as a host name.
        if (ValidFingerprint(inside)) return inside;
    }
    return {};
}

UploadProgress::UploadProgress(const UploadPlan& plan)
    : plan_(plan), sentOk_(plan.send.size(), false) {
    // Computed once. `sentOk_` has one entry per file of `plan.send`, so a single bounds check
    // covers both.
    for (const PlannedFile& f : plan_.send) bytesTotal_ += f.size;
}

void UploadProgress::Complete() {
    // Silence is success. A removal that failed for another reason than absence is counted in
    // neither number, as Feed has already put it among the failures.
    if (step_ == Step::Remove) {
        if (!stepFailed_)
            ++removed_;
        else if (stepAbsent_)
            ++alreadyAbsent_;
    } else if (step_ == Step::Put && !stepFailed_ && stepIndex_ < plan_.send.size()) {
        ++filesSent_;
        bytesSent_ += plan_.send[stepIndex_].size;
        sentOk_[stepIndex_] = true;
    }
    step_ = Step::None;
    // Cleared here so that the error of one command is not charged to the next.
    stepFailed_ = stepAbsent_ = false;
    current_.clear();
}

void UploadProgress::Feed(const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    if (StartsWith(line, "+ ")) {
        // Must come before `step_` and `stepIndex_` change, since it reads both to credit the
        // previous command.
        Complete();
        const std::string command = line.substr(2);
        if (StartsWith(command, "rm ")) {
            step_ = Step::Remove;
            // The index is the count before this command, so the first "rm" gets 0.
            stepIndex_ = removes_++;
        } else if (StartsWith(command, "put ")) {
            step_ = Step::Put;
            stepIndex_ = puts_++;
            current_ = stepIndex_ < plan_.send.size() ? plan_.send[stepIndex_].remote : "";
        } else if (StartsWith(command, "cls ")) {
            step_ = Step::Listing;
        } else {
            // Covers "open", "cd", "mkdir" and the settings; an error there is reported as one of
            // the connection.
            step_ = Step::Other;
        }
        return;
    }

    // An error line: "command: reason", or "command: file: reason".
    const std::string lower = Lower(line);
    // Looked for whatever command is open. The parenthesis in "permission denied (" matches the
    // way SSH lists its login methods, and not a plain refusal to write a file.
    if (Contains(lower, "login failed") || Contains(lower, "login incorrect") ||
        Contains(lower, "authentication failed") || Contains(lower, "permission denied (") ||
        Contains(lower, "getpass() failed"))
        loginRefused_ = true;
    if (std::string print = UntrustedFingerprint(line); !print.empty())
        untrustedCertificate_ = print;
    // SSH names the key type between "No" and "host key is known", hence two separate searches.
    if (Contains(lower, "host key verification failed") ||
        (Contains(lower, "no ") && Contains(lower, "host key is known")))
        unknownHostKey_ = true;

    // Drops the leading command name only if no space comes before the colon: "put: Access failed:
    // 550" becomes "Access failed: 550", while "Login failed: 530" stays whole.
    std::string reason = line;
    if (const auto colon = reason.find(": ");
        colon != std::string::npos && reason.find(' ') > colon)
        reason.erase(0, colon + 2);
    stepFailed_ = true;
    switch (step_) {
        case Step::Listing:
            return;  // a folder the server lacks: empty
        case Step::Remove: {
            const std::string name =
                stepIndex_ < plan_.remove.size() ? "sons/" + plan_.remove[stepIndex_] : "";
            // The server's reply that the file is not there: nothing to remove.
            if (Contains(lower, "no such file") || Contains(lower, "not found") ||
                Contains(lower, "does not exist")) {
                // `stepFailed_` is set as well; the two together make Complete count the clip as
                // already absent, and no failure is listed.
                stepAbsent_ = true;
                return;
            }
            failures_.push_back({name, reason});
            return;
        }
        case Step::Put: {
            const PlannedFile* file =
                stepIndex_ < plan_.send.size() ? &plan_.send[stepIndex_] : nullptr;
            // A file named again at the head of the reason, by its path or its name, is
            // said once.
            if (file)
                for (const std::string& prefix : {file->local, file->remote})
                    if (StartsWith(reason, prefix + ": ")) {
                        // With the command name gone, "/site/a.wav: No such file" becomes "No such
                        // file".
                        reason.erase(0, prefix.size() + 2);
                        break;
                    }
            ++putFailures_;
            failures_.push_back({current_, reason});
            return;
        }
        default:
            // Keeps the first error, as later ones are often its consequences; all of them go into
            // `failures_`.
            if (connectionError_.empty()) connectionError_ = reason;
            failures_.push_back({"", reason});
            return;
    }
}

void UploadProgress::Finish(bool succeeded) {
    // Going through Feed gives the command an ordinary failure with the reason "arrêté", so
    // Complete does not count it as done. If lftp already gave an error, that one stands alone.
    if (!succeeded && step_ != Step::None && !stepFailed_) {
        // lftp stopped in the middle of a command without a word about it.
        Feed("lftp: arrêté");
    }
    Complete();
}

std::string UploadProgress::StatusLine() const {
    std::string out = current_.empty() ? "Envoi" : "Envoi de « " + current_ + " »";
    // French uses the singular for 0 as well as 1, hence the test for more than 1.
    out += " : " + std::to_string(filesSent_) + " " + (filesSent_ > 1 ? "fichiers" : "fichier") +
           " sur " + GroupDigits(filesTotal()) + ", " + GroupDigits(bytesSent_) + " sur " +
           ExactSize(bytesTotal_);
    // Clips already absent count as progress, since nothing is left to do for them.
    if (removeTotal() > 0)
        out += " ; " + std::to_string(removed_ + alreadyAbsent_) + " " +
               (removed_ + alreadyAbsent_ > 1 ? "sons retirés" : "son retiré") + " sur " +
               GroupDigits(removeTotal());
    return out;
}

std::string UploadProgress::Summary() const {
    std::string out = "Fichiers envoyés : " + GroupDigits(filesSent_) + " sur " +
                      GroupDigits(filesTotal()) + " (" + ExactSize(bytesSent_) + ")";
    out += " ; inchangés sur le serveur : " +
           GroupDigits(static_cast<std::int64_t>(plan_.unchanged.size())) + ".\n";
    out += "Sons supprimés du serveur : " + GroupDigits(removed_) +
           " ; déjà absents : " + GroupDigits(alreadyAbsent_) + ".\n";
    if (!plan_.leftOut.empty()) {
        out += "Laissés de côté, jamais envoyés (" +
               GroupDigits(static_cast<std::int64_t>(plan_.leftOut.size())) + ") :";
        for (const std::string& f : plan_.leftOut) out += "\n  " + f;
        out += "\n";
    }
    // With 7 files, 4 sent and 1 failed, 2 were never tried, because the script stops at the first
    // failed "put".
    if (const int notTried = filesTotal() - filesSent_ - putFailures_; notTried > 0)
        out += "Non envoyés, l'envoi s'est arrêté avant eux : " + GroupDigits(notTried) + ".\n";
    if (failures_.empty()) {
        out += "Aucun échec.";
    } else {
        // A failure without a file name is shown under "connexion".
        out += "Échecs (" + GroupDigits(static_cast<std::int64_t>(failures_.size())) + ") :";
        for (const UploadFailure& f : failures_)
            out += "\n  " + (f.what.empty() ? std::string("connexion") : f.what) + " : " + f.reason;
    }
    return out;
}

}  // namespace zib
