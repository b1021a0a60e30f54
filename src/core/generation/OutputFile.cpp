#include "core/generation/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>

#include "core/text/Cp1252.h"
#include "core/util/Posix.h"

namespace zib {

void TextWriter::PutInt(std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextWriter::MakeRoom(std::size_t size) {
    Spill();
    if (size > buffer_.size() - used_) buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
}

namespace {

std::atomic<unsigned> tempCounter{0};

}  // namespace

OutputFile::OutputFile(const std::string& folder, const std::string& name, std::string buffer)
    : TextWriter(std::move(buffer)), path_(folder + name) {
    buffer_.resize(kBlock + kBlock / 4);
    // A page's name comes from the catalogue: it must stay a file of the HTML folder.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error_ = "nom de fichier incorrect";
        return;
    }
    // A short name of its own, so that a target name near the length limit still works;
    // it ends with neither ".html" nor ".wav", so no upload ever takes a stray one.
    const std::string base = ToFsPath(folder) + ".zibulons-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base + std::to_string(tempCounter++) + ".tmp";
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            tmpPath_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = "impossible de créer le fichier : " + ErrnoText(errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tmpPath_.empty()) ::unlink(tmpPath_.c_str());
}

void OutputFile::Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
}

void OutputFile::Spill() {
    if (fd_ < 0 || !error_.empty()) {
        used_ = 0;
        return;
    }
    const char* p = buffer_.data();
    std::size_t left = used_;
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("erreur d'écriture : " + ErrnoText(errno));
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    used_ = 0;
}

bool OutputFile::Commit(std::string& reason) {
    Spill();
    if (fd_ >= 0) {
        if (::close(fd_) != 0) Fail("erreur d'écriture : " + ErrnoText(errno));
        fd_ = -1;
    }
    if (error_.empty() && ::rename(tmpPath_.c_str(), ToFsPath(path_).c_str()) != 0)
        Fail("impossible de remplacer le fichier : " + ErrnoText(errno));
    if (!error_.empty()) {
        reason = error_;
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace zib
