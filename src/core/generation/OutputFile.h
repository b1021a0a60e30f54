#pragma once
// Writing the generated files: Windows-1252 text pieces, CR LF after every line.
//
// TextWriter collects the text in memory (the writers' tests read it back). OutputFile
// sends it, in large blocks, to a temporary file in the target folder and renames that
// file over the target once everything was written, so that an interrupted run leaves
// either the previous file or the complete new one, never a half-written page.
//
// The temporary file is not flushed to the disk before the rename: the generated files
// can always be produced again, and a flush per page would make a run several times
// slower. What the rename guarantees is that no program (and no upload) ever sees a
// partial file while the system keeps running.

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/text/Cp1252.h"
#include "core/util/BigAllocator.h"
#include "core/util/Status.h"

namespace zib {

class LinkScanner;

// Removes, on a thread of its own, the previous copies of the files that OutputFile
// replaced by exchanging names: the run does not wait for the file system to give their
// blocks back. The destructor waits until every copy handed over is gone.
class OldCopyRemover {
public:
    OldCopyRemover() = default;
    ~OldCopyRemover();
    OldCopyRemover(const OldCopyRemover&) = delete;
    OldCopyRemover& operator=(const OldCopyRemover&) = delete;

    // `path` is an on-disk path.
    void Remove(std::string path);

private:
    void Work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> paths_;
    bool stop_ = false;
    std::thread thread_;
};

// The memory a writer collects its text in: left unfilled as it grows (every byte is
// written before it is read), mapped on its own, in small pages (see BigAllocator).
using TextBuffer = std::vector<char, BigAllocator<char, false>>;

class TextWriter {
public:
    TextWriter() = default;
    virtual ~TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void Put(std::string_view piece) { PutText(piece, !references_ || IsAscii(piece)); }
    // A piece whose caller knows whether it is all ASCII: no pass to find out.
    void PutText(std::string_view piece, bool ascii) {
        if (references_ && !ascii) {
            PutWithReferences(piece);
            return;
        }
        PutRaw(piece);
    }
    void PutInt(std::int64_t value);
    // Ends the current line with CR LF.
    void EndLine() { Put("\r\n"); }

    // Pieces of one line, then CR LF.
    template <class... Pieces>
    void Line(const Pieces&... pieces) {
        (Put(pieces), ...);
        EndLine();
    }

    // From now on, writes every byte outside ASCII as a decimal character reference
    // ("\xE9" as "&#233;", "\x80" as "&#8364;"): a page then reads the same whatever
    // character set the server announces. The five bytes Windows-1252 leaves undefined
    // become the control characters of the same number ("&#129;").
    void UseCharacterReferences(bool on) { references_ = on; }

    // Appends `length` bytes of the file `fd` from `offset`, as they are. False, with
    // nothing appended, when they cannot all be read.
    bool PutFromFile(int fd, std::uint64_t offset, std::size_t length);
    // The same for bytes whose links are known already (a block of an earlier page of the
    // run, which went through the run's link scanner): a file writer has the system copy
    // them from file to file, without reading them or giving them to its scanner.
    bool PutScannedFromFile(int fd, std::uint64_t offset, std::size_t length) {
        return CopyFromFile(fd, offset, length) || PutFromFile(fd, offset, length);
    }
    // How many bytes were written so far, those sent to a file included.
    std::uint64_t Position() const { return spilled_ + used_; }

    // What was written (only the part not yet sent to a file).
    std::string Text() const { return std::string(buffer_.data(), used_); }
    // Forgets what was written, keeping the memory (the in-memory writer).
    void Clear() { used_ = 0; }

protected:
    static constexpr std::size_t kBlock = 1 << 18;
    explicit TextWriter(TextBuffer buffer) : buffer_(std::move(buffer)) {}
    // Sends the buffer on (then used_ is 0); the in-memory writer keeps it.
    virtual void Spill() {}
    // PutScannedFromFile's copy by the system; false, with nothing appended, where there
    // is none (the in-memory writer) or it cannot be made.
    virtual bool CopyFromFile(int, std::uint64_t, std::size_t) { return false; }
    void MakeRoom(std::size_t size);
    void PutWithReferences(std::string_view piece);
    // The bytes as they are.
    void PutRaw(std::string_view piece) {
        if (piece.empty()) return;  // nothing to copy, and maybe no buffer yet
        if (piece.size() > buffer_.size() - used_) MakeRoom(piece.size());
        std::memcpy(buffer_.data() + used_, piece.data(), piece.size());
        used_ += piece.size();
        if (used_ >= kBlock) Spill();
    }
    TextBuffer buffer_;  // the bytes [0, used_) are the text
    std::size_t used_ = 0;
    std::uint64_t spilled_ = 0;  // bytes sent on before buffer_[0]
    bool references_ = false;
};

class OutputFile : public TextWriter {
public:
    // `folder` (ending with "/") and `name` are Windows-1252 texts; the target is
    // folder + name. Nothing is created when `name` is not a plain file name.
    // `buffer` lends the memory of an earlier file's buffer, so that a run of many files
    // does not take new memory for each.
    OutputFile(const std::string& folder, const std::string& name, TextBuffer buffer = {});
    ~OutputFile() override;

    // Sends what remains, closes the temporary file and renames it over the target.
    // On failure the target is left as it was, the temporary file is removed, and the
    // reason is a French text (UTF-8).
    Status Commit();

    // Makes Commit leave an existing target as it is: the new file then takes its name only
    // when no file has it.
    void KeepExisting() { keepExisting_ = true; }

    // Makes Commit replace an existing file by exchanging the two names, the old copy
    // then being removed by `remover`, where the file system can; otherwise (and without
    // this call) the new file is renamed over the old one.
    void RemoveOldCopyWith(OldCopyRemover& remover) { remover_ = &remover; }

    // Gives every byte sent to the file to `scanner` too (a page of that name).
    void ScanLinks(LinkScanner& scanner, std::string_view name);

    // A descriptor that reads the file back, for the caller to close; -1 when nothing
    // could be written. Before Commit: it stays valid whatever name the file then takes.
    int ReadBack() const;

    // The target's path (Windows-1252).
    const std::string& Path() const { return path_; }
    // Gives the buffer's memory back (after Commit) for the next file.
    TextBuffer ReleaseBuffer() { return std::move(buffer_); }

private:
    void Spill() override;
    bool CopyFromFile(int fd, std::uint64_t offset, std::size_t length) override;
    void Fail(std::string reason);
    Status CommitIfAbsent();
    bool Exchange();

    std::string path_;     // Windows-1252
    std::string tmpPath_;  // on-disk (UTF-8) path of the temporary file
    int fd_ = -1;
    bool committed_ = false;
    bool keepExisting_ = false;
    LinkScanner* links_ = nullptr;
    OldCopyRemover* remover_ = nullptr;
    std::string error_;
};

// The name of the lock file a generation holds in its HTML folder while it runs.
inline constexpr const char* kGenerationLockName = ".zibulons-generation.lock";

// A generation's hold on its HTML folder: an advisory lock (flock) on a lock file in the
// folder, held from construction to destruction, so that two generations (the window and
// the command line, say) never write the same site at once. The lock file is removed when
// the hold ends.
class FolderLock {
public:
    enum class State {
        Held,         // this object holds the folder
        Busy,         // another generation holds it
        Unavailable,  // no lock file could be made (no folder, no rights): nothing to hold
    };
    // `folder` is a Windows-1252 folder text ending with "/".
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }

private:
    std::string path_;  // on-disk (UTF-8) path of the lock file
    int fd_ = -1;
    State state_ = State::Unavailable;
};

// True for the name of a temporary file that OutputFile makes.
bool IsOutputTemporaryName(std::string_view name);
// Removes the temporary files that an interrupted run left in `folder` (Windows-1252,
// ending with "/"). Only for a caller that holds the folder (FolderLock): the temporary
// files of a run in progress would go too.
void RemoveLeftoverTemporaries(const std::string& folder);

}  // namespace zib
