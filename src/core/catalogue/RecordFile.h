#pragma once
// The scheme shared by the three catalogue files: a headerless file of fixed-size records
// kept open for the object's whole life, a record count, a cursor (`Current`) and an
// in-memory copy of the current record (`Buffer`).
//
// Every write goes to the file at once and is flushed to disk before the call returns.
// A write that fails leaves the object's state as it was and returns the reason.
// While an object holds its file for writing, it holds an advisory lock on it, so that a
// second running program does not open the same catalogue for writing. The first write to a
// catalogue in each run of the program is preceded by a backup of its three files (Backups.h).

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/util/BigAllocator.h"
#include "core/util/LittleEndian.h"
#include "core/util/Status.h"

namespace zib {

enum class Access {
    ReadWrite,  // open or create, and lock against other writers
    ReadOnly,   // open an existing file for reading only, without a lock
};

namespace detail {

// Test seam: called after every write that reached the disk (a record or a truncation).
void SetAfterWriteHookForTesting(void (*hook)());

// The file underneath: positioned reads and writes of whole records, with a read-ahead
// window so that a walk from First to the last record costs few system calls.
class RecordStore {
public:
    RecordStore(const std::string& fileName, std::size_t recordSize, Access access);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // -1 when the file could be neither opened nor created, or when the path names
    // something other than a regular file (see OpenError). Opening never waits.
    std::int32_t InitialCount() const { return initialCount_; }
    const std::string& OpenError() const { return openError_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Reads record `index` into `out` (recordSize bytes); false when it is not on disk.
    bool ReadRecord(std::int32_t index, std::uint8_t* out);
    // Reads records [first, first + count) into `out` (count * recordSize bytes) with as
    // few system calls as the system allows; returns how many whole records were read
    // (fewer when the file ends before). The read-ahead window is left as it was.
    std::int32_t ReadRecords(std::int32_t first, std::int32_t count, std::uint8_t* out);
    // Writes record `index` and flushes it. A file removed since it was opened is not
    // written to: the write fails and says so.
    Status WriteRecord(std::int32_t index, const std::uint8_t* data);
    // Shortens (or lengthens) the file to `count` records and flushes.
    Status Truncate(std::int32_t count);
    // Writes `size` bytes at `offset` inside record `index`, without flushing: a run of
    // such writes ends with Sync.
    Status WritePart(std::int32_t index, std::size_t offset, const std::uint8_t* data,
                     std::size_t size);
    // Flushes the writes made so far.
    Status Sync();

private:
    Status WriteFailure(int err) const;
    // Fails when the file is not open, is read only, or no longer has a name on disk.
    Status WritableNow() const;
    std::string fileName_;  // Windows-1252, for messages
    std::size_t recordSize_;
    Access access_;
    int fd_ = -1;
    std::int32_t initialCount_ = -1;
    std::string openError_;
    std::vector<std::uint8_t>
        window_;  // read-ahead: records [windowFirst_, windowFirst_ + windowCount_)
    std::int32_t windowFirst_ = 0;
    std::int32_t windowCount_ = 0;
};

}  // namespace detail

// `Derived` supplies `Read()` when it differs from the plain one (the sound file);
// `Rec` is the record type with `kSize`, `Encode` and `Decode`.
template <class Derived, class Rec>
class RecordFile {
public:
    using Record = Rec;
    static constexpr std::size_t R = Rec::kSize;

    RecordFile(const std::string& fileName, Access access)
        : FileName_(fileName.substr(0, 255)),
          store_(FileName_, R, access),
          Count_(store_.InitialCount()) {}

    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& FileName() const { return FileName_; }
    std::int32_t Count() const { return Count_; }
    std::int32_t Current() const { return Current_; }
    // Why the file could not be opened (UTF-8, French); empty when it is open.
    const std::string& OpenError() const { return store_.OpenError(); }

    // The file is read and written at explicit positions, so positioning has nothing
    // left to do; kept for the callers that name it.
    void AutoSeek() {}

    void Read() {
        if (Count_ > 0) ReadInto(Current_, Buffer_);
    }
    void GetRecord(Rec& out) const { out = Buffer_; }
    const Rec& Buffer() const { return Buffer_; }
    bool IsLast() const { return Current_ >= Count_ - 1; }

    void First() {
        Current_ = 0;
        self().Read();
    }
    // Current := index, then Read. The caller passes 0..Count - 1.
    void GoToRecord(std::int32_t index) {
        Current_ = index;
        self().Read();
    }
    void Next() {
        if (Current_ < Count_ - 1) {
            ++Current_;
            self().Read();
        }
    }
    void Prior() {
        if (Current_ > 0) {
            --Current_;
            self().Read();
        }
    }

    // Walks every record from the first to the last, reading the file in large blocks, and
    // hands each one to `visit(index, raw)` as stored (R bytes, valid during the call only).
    // The cursor and Buffer are then left where a walk First, Next, ... Next leaves them:
    // on the last record (as First leaves them on an empty file). Returns the number of
    // records visited: Count, or fewer when the file got shorter since it was opened.
    template <class Visit>
    std::int32_t ForEachRecordRaw(Visit visit) {
        std::int32_t visited = 0;
        if (Count_ > 0) {
            visited = ForEachRecordRawIn(0, Count_, visit);
            Current_ = Count_ - 1;
            self().Read();
        } else {
            self().First();
        }
        return visited;
    }

    // Room for the records of one read of the bulk walks: a quarter of a megabyte.
    using Block = std::vector<std::uint8_t, BigAllocator<std::uint8_t>>;
    static constexpr std::int32_t kBlockRecords =
        static_cast<std::int32_t>(256 * 1024 / R > 0 ? 256 * 1024 / R : 1);
    // A block for `records` records at most (at least one). Left unfilled (the reads fill
    // it) and, from 64 KiB on, in one huge page: a quarter of a megabyte in small pages
    // costs 64 page faults.
    static Block MakeBlock(std::int32_t records) {
        return Block(static_cast<std::size_t>(std::clamp(records, 1, kBlockRecords)) * R);
    }

    // The same over the records [first, end) only, leaving the cursor and Buffer as they
    // are. Reads with pread alone: two threads may walk two ranges of one file at once.
    template <class Visit>
    std::int32_t ForEachRecordRawIn(std::int32_t first, std::int32_t end, Visit visit) {
        Block block = MakeBlock(std::min(end, Count_) - std::max(first, 0));
        return ForEachRecordRawIn(first, end, visit, block);
    }
    // The same through the caller's block (from MakeBlock), for walks of many short ranges.
    template <class Visit>
    std::int32_t ForEachRecordRawIn(std::int32_t first, std::int32_t end, Visit& visit,
                                    Block& block) {
        return ForEachRecordRawIn(first, end, visit, std::span<std::uint8_t>(block));
    }
    // The same through room of the caller's (whole records of it are used).
    template <class Visit>
    std::int32_t ForEachRecordRawIn(std::int32_t first, std::int32_t end, Visit& visit,
                                    std::span<std::uint8_t> block) {
        const std::int32_t perBlock = static_cast<std::int32_t>(block.size() / R);
        first = std::max(first, 0);
        end = std::min(end, Count_);
        std::int32_t index = first;
        if (index >= end || perBlock == 0) return 0;
        while (index < end) {
            const std::int32_t want = std::min(perBlock, end - index);
            const std::int32_t got = store_.ReadRecords(index, want, block.data());
            for (std::int32_t k = 0; k < got; ++k)
                visit(index + k, block.data() + static_cast<std::size_t>(k) * R);
            index += got;
            if (got < want) break;
        }
        return index - first;
    }

    // Appends the record; it becomes the current record.
    Status AddRecord(const Rec& rec) {
        if (Count_ < 0) return NotOpen();
        Status st = WriteAt(Count_, rec);
        if (!st) {
            (void)TruncateTo(Count_);  // no half-written record may count at the next opening
            return st;
        }
        Current_ = Count_;
        ++Count_;
        Buffer_ = rec;
        return st;
    }

    // Overwrites the current record. With no current record (an empty file, or a cursor
    // outside the records) the record is appended instead, so that what was typed is kept.
    Status UpdateRecord(const Rec& rec) {
        if (Count_ < 0) return NotOpen();
        if (Current_ < 0 || Current_ >= Count_) return AddRecord(rec);
        Status st = WriteAt(Current_, rec);
        if (st) Buffer_ = rec;
        return st;
    }

    // ---- Deleting a record that other records refer to by index ----
    // A deletion moves the last record into the freed slot. Where records of another file
    // name these by index, the references to the moved record must follow it; the three
    // steps below let them follow without a moment where a reference names nothing:
    //   1. MoveLastInto(slot): the last record is written into `slot` too, so that both
    //      places hold it;
    //   2. the references to the last index are changed to `slot` (ReplaceInt32Field on
    //      the other file): any of them names a record that holds the same thing;
    //   3. DropLast: the file loses its last record, which nothing names any longer.
    // A stop between two steps leaves one record twice, never one lost.

    // Writes the last record into `slot` (0 <= slot < Count - 1), which becomes the current
    // record.
    Status MoveLastInto(std::int32_t slot) {
        if (Count_ < 0) return NotOpen();
        if (slot < 0 || slot >= Count_ - 1) return Status::Ok();
        Rec last;
        if (!ReadInto(Count_ - 1, last))
            return Status::Fail("Impossible de lire le dernier enregistrement du fichier.");
        if (Status st = WriteAt(slot, last); !st) return st;
        Current_ = slot;
        Buffer_ = last;
        return Status::Ok();
    }
    // Shortens the file by its last record. The cursor and Buffer stay as they are (a
    // cursor on the record removed then stands one past the new last record).
    Status DropLast() {
        if (Count_ < 0) return NotOpen();
        if (Count_ == 0) return Status::Ok();
        if (Status st = TruncateTo(Count_ - 1); !st) return st;
        --Count_;
        return Status::Ok();
    }

    // The number of records whose signed 32-bit field at `offset` holds `value`.
    std::int32_t CountInt32Field(std::size_t offset, std::int32_t value) {
        std::int32_t n = 0;
        ForEachRecordRawIn(0, Count_, [&](std::int32_t, const std::uint8_t* raw) {
            if (GetInt32LE(raw + offset) == value) ++n;
        });
        return n;
    }
    // Writes `to` into the signed 32-bit field at `offset` of every record where it holds
    // `from`, then flushes once. Only those four bytes of each record are written. Buffer
    // follows when the current record was one of them. `changed` receives the number of
    // records written (also when a write fails).
    Status ReplaceInt32Field(std::size_t offset, std::int32_t from, std::int32_t to,
                             std::int32_t* changed = nullptr) {
        if (changed) *changed = 0;
        if (Count_ < 0) return NotOpen();
        std::vector<std::int32_t> found;
        ForEachRecordRawIn(0, Count_, [&](std::int32_t index, const std::uint8_t* raw) {
            if (GetInt32LE(raw + offset) == from) found.push_back(index);
        });
        if (found.empty()) return Status::Ok();
        std::uint8_t bytes[4];
        PutInt32LE(bytes, to);
        for (std::int32_t index : found) {
            if (Status st = store_.WritePart(index, offset, bytes, 4); !st) {
                (void)store_.Sync();
                return st;
            }
            if (changed) ++*changed;
        }
        if (Status st = store_.Sync(); !st) return st;
        if (Current_ >= 0 && Current_ < Count_ &&
            std::binary_search(found.begin(), found.end(), Current_))
            self().Read();
        return Status::Ok();
    }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }

    bool ReadInto(std::int32_t index, Rec& out) {
        std::uint8_t raw[R];
        if (!store_.ReadRecord(index, raw)) return false;
        out.Decode(raw);
        return true;
    }
    Status WriteAt(std::int32_t index, const Rec& rec) {
        std::uint8_t raw[R];
        rec.Encode(raw);
        return store_.WriteRecord(index, raw);
    }
    Status NotOpen() const {
        return Status::Fail(OpenError().empty() ? "Le fichier n'est pas ouvert." : OpenError());
    }
    Status TruncateTo(std::int32_t count) { return store_.Truncate(count); }

    // Walks the file from First collecting one text per record (item i is record i), then
    // puts the cursor and Buffer back as they were.
    template <class Text>
    void FillTexts(std::vector<std::string>& items, Text text) {
        const std::int32_t remembered = Current_;
        items.clear();
        self().First();
        while (!IsLast()) {
            items.push_back(text(Buffer_));
            self().Next();
        }
        if (Count_ > 0) items.push_back(text(Buffer_));
        Current_ = remembered;
        self().Read();
    }

    std::string FileName_;
    detail::RecordStore store_;
    std::int32_t Count_;
    std::int32_t Current_ = 0;
    Rec Buffer_{};
};

}  // namespace zib
