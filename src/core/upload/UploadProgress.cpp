#include "core/upload/UploadProgress.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/text/FrenchNumbers.h"

namespace zib {

namespace {

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix.data(), suffix.size()) == 0;
}

std::int64_t SizeOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size;
}

std::string Folder(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::vector<UploadFile> FilesToSend(const UploadPlan& plan) {
    std::vector<UploadFile> out;
    const std::string wav = Folder(plan.localWav), html = Folder(plan.localHtml);
    for (const std::string& clip : plan.upload) out.push_back({clip, SizeOf(wav + clip), false});
    std::vector<std::string> pages;
    if (DIR* dir = ::opendir(html.empty() ? "." : html.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && EndsWith(name, ".html")) pages.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(pages.begin(), pages.end());
    for (const std::string& page : pages) out.push_back({page, SizeOf(html + page), true});
    return out;
}

std::string UntrustedFingerprint(const std::string& line) {
    if (line.find("NOT trusted") == std::string::npos) return {};
    // lftp puts the fingerprint in parentheses at the end of its message.
    for (std::size_t open = line.rfind('('); open != std::string::npos;
         open = open == 0 ? std::string::npos : line.rfind('(', open - 1)) {
        const std::size_t close = line.find(')', open);
        if (close == std::string::npos) continue;
        std::string inside = line.substr(open + 1, close - open - 1);
        if (ValidFingerprint(inside)) return inside;
    }
    return {};
}

UploadProgress::UploadProgress(const UploadPlan& plan, std::vector<UploadFile> files)
    : plan_(plan), files_(std::move(files)) {
    while (clips_ < files_.size() && !files_[clips_].page) ++clips_;
    for (const UploadFile& f : files_) bytesTotal_ += f.size;
}

void UploadProgress::Complete() {
    if (!stepFailed_) {
        switch (step_) {
            case Step::Remove:
                ++removed_;
                break;
            case Step::Put:
                if (stepIndex_ < clips_) {
                    ++filesSent_;
                    bytesSent_ += files_[stepIndex_].size;
                }
                break;
            case Step::Pages:
                for (std::size_t k = clips_; k < files_.size(); ++k) {
                    ++filesSent_;
                    bytesSent_ += files_[k].size;
                }
                break;
            default:
                break;
        }
    }
    step_ = Step::None;
    stepFailed_ = false;
    current_.clear();
}

void UploadProgress::Feed(const std::string& raw) {
    std::string line = raw;
    if (EndsWith(line, "\r")) line.pop_back();
    if (line.empty()) return;
    if (StartsWith(line, "+ ")) {
        Complete();
        const std::string command = line.substr(2);
        if (StartsWith(command, "rm ")) {
            step_ = Step::Remove;
            stepIndex_ = removes_++;
        } else if (StartsWith(command, "put ")) {
            step_ = Step::Put;
            stepIndex_ = puts_++;
            current_ = stepIndex_ < plan_.upload.size() ? plan_.upload[stepIndex_] : "";
        } else if (StartsWith(command, "mirror ")) {
            step_ = Step::Images;
            current_ = "images";
        } else if (StartsWith(command, "mput ")) {
            step_ = Step::Pages;
            current_ = "pages";
        } else {
            step_ = Step::Other;
        }
        return;
    }

    // An error line: "command: reason", or "command: file: reason".
    if (line.find("Login failed") != std::string::npos ||
        line.find("Login incorrect") != std::string::npos ||
        line.find("Authentication failed") != std::string::npos)
        loginRefused_ = true;
    if (std::string print = UntrustedFingerprint(line); !print.empty())
        untrustedCertificate_ = print;
    if (line.find("Host key verification failed") != std::string::npos ||
        (line.find("No ") != std::string::npos &&
         line.find("host key is known") != std::string::npos))
        unknownHostKey_ = true;

    std::string reason = line;
    if (const auto colon = reason.find(": ");
        colon != std::string::npos && reason.find(' ') > colon)
        reason.erase(0, colon + 2);
    std::string what;
    switch (step_) {
        case Step::Put:
            what = current_;
            break;
        case Step::Remove:
            what = stepIndex_ < plan_.remove.size() ? plan_.remove[stepIndex_] : "";
            break;
        case Step::Images:
            what = "images";
            break;
        case Step::Pages:
            for (std::size_t k = clips_; k < files_.size(); ++k)
                if (StartsWith(reason, files_[k].name + ": ")) what = files_[k].name;
            if (what.empty()) what = "pages";
            break;
        default:
            break;
    }
    // A file named again at the head of the reason, by its path or its name, is said once.
    for (const std::string& prefix :
         {Folder(plan_.localWav) + what, Folder(plan_.localHtml) + what, what})
        if (!what.empty() && StartsWith(reason, prefix + ": ")) {
            reason.erase(0, prefix.size() + 2);
            break;
        }
    failures_.push_back({what, reason});
    stepFailed_ = true;
}

void UploadProgress::Finish(bool succeeded) {
    if (!succeeded && step_ != Step::None && !stepFailed_) {
        // lftp stopped in the middle of a command without a word about it.
        Feed("lftp: arrêté");
    }
    Complete();
}

std::string UploadProgress::StatusLine() const {
    std::string out = current_.empty() ? "Envoi" : "Envoi de « " + current_ + " »";
    out += " : " + CountOf(filesSent_, "fichier", "fichiers") + " sur " +
           GroupDigits(filesTotal()) + ", " + ReadableSize(bytesSent_) + " sur " +
           ReadableSize(bytesTotal_);
    if (removeTotal() > 0)
        out += " ; " + CountOf(removed_, "son supprimé", "sons supprimés") + " sur " +
               GroupDigits(removeTotal());
    return out;
}

std::string UploadProgress::Summary() const {
    std::string out = "Fichiers envoyés : " + GroupDigits(filesSent_) + " sur " +
                      GroupDigits(filesTotal()) + " (" + ReadableSize(bytesSent_) + " sur " +
                      ReadableSize(bytesTotal_) + ").\n";
    out += "Sons supprimés du serveur : " + GroupDigits(removed_) + " sur " +
           GroupDigits(removeTotal()) + ".\n";
    if (failures_.empty()) {
        out += "Aucun échec.";
    } else {
        out += "Échecs (" + std::to_string(failures_.size()) + ") :";
        for (const UploadFailure& f : failures_)
            out += "\n  " + (f.what.empty() ? std::string("connexion") : f.what) + " : " + f.reason;
    }
    return out;
}

}  // namespace zib
