/*
 * Writes the planned files stage by stage on shared threads, keeping what each file yields
 * (failures, links, counts) in its own entry. Add and Stage fill the lists before Run, which sorts
 * a stage, checks its waits and hands its entries to Write. Write produces the content and passes
 * it to Finish, which commits it, recycles the buffer and records any failure. Files renamed last
 * stop halfway, with their output held in the entry until RenameLast, so that call has to come
 * after Run.
 */
#include "core/generation/FilePlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "core/text/Cp1252.h"
#include "core/util/HelperThread.h"

namespace zib {

// The output buffers, one per thread at work rather than per file: a new one is fresh
// memory, which costs a page fault per 4 KiB and the kernel's zeroing.
class FilePlan::Buffers {
public:
    // Takes the buffer returned last, or an empty one when none is free, so the pool grows only to
    // the number of buffers out at once.
    TextBuffer Borrow() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return TextBuffer();
        TextBuffer b = std::move(free_.back());
        free_.pop_back();
        return b;
    }
    void Return(TextBuffer b) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(b));
    }

private:
    std::mutex mutex_;
    std::vector<TextBuffer> free_;
};

struct FilePlan::Entry {
    File file;
    std::size_t stage = 0;
    std::atomic<bool> done{false};
    std::vector<GenerationFailure> failures;
    LinkScanner links;
    ClipTally tally;
    std::unique_ptr<OutputFile> pending;  // written, renamed at RenameLast
};

namespace {

// lstat does not follow links, so a symbolic link whose target is gone still counts as a file
// holding the name.
bool Exists(const std::string& cp1252Path) {
    struct stat st;
    return ::lstat(ToFsPath(cp1252Path).c_str(), &st) == 0;
}

}  // namespace

FilePlan::FilePlan(OldCopyRemover* remover)
    : remover_(remover), buffers_(std::make_unique<Buffers>()) {}

FilePlan::~FilePlan() = default;

std::size_t FilePlan::Add(File file) {
    auto e = std::make_unique<Entry>();
    e->file = std::move(file);
    e->stage = stageStarts_.size() - 1;
    entries_.push_back(std::move(e));
    return entries_.size() - 1;
}

void FilePlan::Stage(std::vector<std::string> progress) {
    // A stage without files is never kept: the first Stage call, made before any Add, fills in
    // stage 0 instead of opening stage 1.
    if (stageStarts_.back() == entries_.size()) {
        // Nothing in the current stage yet: its texts become these.
        stageTexts_.back() = std::move(progress);
        return;
    }
    stageStarts_.push_back(entries_.size());
    stageTexts_.push_back(std::move(progress));
}

void FilePlan::Run(HelperThread& workers, const std::function<void(const std::string&)>& progress) {
    for (std::size_t s = 0; s < stageStarts_.size(); ++s) {
        const std::size_t first = stageStarts_[s];
        const std::size_t end = s + 1 < stageStarts_.size() ? stageStarts_[s + 1] : entries_.size();
        if (progress)
            for (const std::string& text : stageTexts_[s]) progress(text);
        std::vector<std::size_t> order;
        for (std::size_t k = first; k < end; ++k) order.push_back(k);
        // Stability keeps the order of addition among equals: starts 0, -2, 0 for files 0, 1, 2
        // give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return entries_[a]->file.start < entries_[b]->file.start;
        });
        // A file waits only for files that start before it, in its stage: each of those is
        // then taken by a thread that does not wait for it.
        std::vector<std::size_t> position(end - first);
        // Inverse of `order`, counted from the stage's first file: with first = 10 and order 12,
        // 10, 11, position becomes 1, 2, 0. The check below also refuses a file that waits for
        // itself.
        for (std::size_t p = 0; p < order.size(); ++p) position[order[p] - first] = p;
        for (std::size_t k = first; k < end; ++k)
            for (const std::size_t w : entries_[k]->file.after)
                if (w < first || w >= end || position[w - first] >= position[k - first])
                    throw std::logic_error("FilePlan: " + entries_[k]->file.name +
                                           " waits for a file that does not start before it");
        workers.ShareInOrder(order.size(), [&](std::size_t p) { Write(*entries_[order[p]]); });
        // Merged in plan order once the stage's files are written, not as threads finish, so the
        // gathered links do not depend on timing.
        for (std::size_t k = first; k < end; ++k) links_.Merge(entries_[k]->links);
    }
}

void FilePlan::Write(Entry& e) {
    // Set even if the writer throws: the files that wait for this one go on.
    struct Done {
        // The release store pairs with the acquire wait below: a waiting thread sees all that this
        // one did before. As a destructor, it also covers the early returns.
        std::atomic<bool>& done;
        ~Done() {
            done.store(true, std::memory_order_release);
            done.notify_all();
        }
    } done{e.done};
    for (const std::size_t w : e.file.after)
        entries_[w]->done.wait(false, std::memory_order_acquire);
    const File& f = e.file;
    if (!f.refusal.empty()) {
        // A refused file that is renamed last is left for RenameLast to report.
        if (!f.renamedLast) Finish(e, nullptr, -1);
        return;
    }
    // An existing file is left alone and counts as no failure.
    if (f.onlyIfAbsent && Exists(f.folder + f.name)) return;
    auto out = std::make_unique<OutputFile>(f.folder, f.name, buffers_->Borrow());
    if (f.onlyIfAbsent)
        out->KeepExisting();
    else if (remover_)
        out->RemoveOldCopyWith(*remover_);
    if (f.kind == Kind::Page) {
        out->UseCharacterReferences(true);
        out->ScanLinks(e.links, f.name);
    }
    f.write(*out, e.tally);
    if (f.renamedLast) {
        e.pending = std::move(out);  // keeps its buffer until it takes its name
        return;
    }
    // The descriptor is taken before the commit, so Finish has to close it if the commit fails.
    const int fd = f.readBack ? out->ReadBack() : -1;
    Finish(e, std::move(out), fd);
}

// A null `out` means nothing was produced: the refusal is then the reason. Otherwise the reason
// comes from the commit's status.
void FilePlan::Finish(Entry& e, std::unique_ptr<OutputFile> out, int readBack) {
    const File& f = e.file;
    std::string reason = f.refusal;
    bool written = false;
    if (out) {
        const Status st = out->Commit();
        written = st.ok();
        if (!written) reason = st.message();
        buffers_->Return(out->ReleaseBuffer());
    }
    if (!written) {
        if (f.notWritten) reason += f.notWritten();
        e.failures.push_back({Cp1252ToUtf8(f.folder + f.name), std::move(reason)});
        if (readBack >= 0) ::close(readBack);
        // The receiver closes what it is given, so it must not get the number of a descriptor
        // already closed here.
        readBack = -1;
    }
    if (f.readBack) f.readBack(readBack);
}

void FilePlan::RenameLast() {
    for (const auto& e : entries_) {
        if (!e->file.renamedLast) continue;
        // An entry with neither pending output nor a refusal has nothing to rename and is passed
        // over.
        if (e->pending || !e->file.refusal.empty()) Finish(*e, std::move(e->pending), -1);
    }
}

const FilePlan::File& FilePlan::Planned(std::size_t number) const { return entries_[number]->file; }

bool FilePlan::Failed(std::size_t number) const { return !entries_[number]->failures.empty(); }

const ClipTally& FilePlan::Tally(std::size_t number) const { return entries_[number]->tally; }

std::vector<GenerationFailure> FilePlan::Failures() const {
    std::vector<GenerationFailure> out;
    // Two passes over the plan: ordinary files first, then those renamed last, each in order of
    // addition.
    for (const bool last : {false, true})
        for (const auto& e : entries_)
            if (e->file.renamedLast == last)
                out.insert(out.end(), e->failures.begin(), e->failures.end());
    return out;
}

}  // namespace zib
