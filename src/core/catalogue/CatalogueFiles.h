#pragma once
// The three catalogue files: Pages.db, Auteurs.db and Sons.db.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue/RecordFile.h"
#include "core/catalogue/Records.h"

namespace zib {

// The number of authors the generation's per-author tables hold (indices 0 to 120).
inline constexpr std::int32_t kMaxAuteurs = 121;

class CPageFile : public RecordFile<CPageFile, TPageRec> {
public:
    explicit CPageFile(const std::string& fileName, Access access = Access::ReadWrite)
        : RecordFile(fileName, access) {}
    // Every page title, in file order (item i is record i); cursor and Buffer unchanged.
    void FillComboBox(std::vector<std::string>& items);
};

class CAuteurFile : public RecordFile<CAuteurFile, TAuteurRec> {
public:
    explicit CAuteurFile(const std::string& fileName, Access access = Access::ReadWrite)
        : RecordFile(fileName, access) {}
    // Current := Count - 1 (-1 on an empty file, where nothing is read).
    void Last() {
        Current_ = Count_ - 1;
        Read();
    }
    // Every author description, in file order; cursor and Buffer unchanged.
    void FillComboBox(std::vector<std::string>& items);
};

// The size of a file in bytes, or -1 when it cannot be examined (missing, not a plain
// file, or larger than a signed 32-bit count). `path` is a Windows-1252 path text.
std::int32_t FileSizeOf(const std::string& path);

class CSonFile : public RecordFile<CSonFile, TSonRec> {
public:
    // `baseWav` is the WAV folder (ending with "/"); a clip's file is baseWav + Fichier.
    CSonFile(const std::string& fileName, const std::string& baseWav,
             Access access = Access::ReadWrite)
        : RecordFile(fileName, access), BaseWAV_(baseWav) {}

    const std::string& BaseWAV() const { return BaseWAV_; }

    // Reads record Current with its size filled in memory; on an empty file sets
    // Auteur to -1 and DateAjout to now.
    void Read();
    void GoToRecord(std::int32_t index) {
        Current_ = index;
        Read();
    }
    void First() { GoToRecord(0); }
    void Next() {
        if (Current_ < Count_ - 1) GoToRecord(Current_ + 1);
    }
    void Prior() {
        if (Current_ > 0) GoToRecord(Current_ - 1);
    }
    void Last() { GoToRecord(Count_ - 1); }

    // Fill the size in the caller's record, then as for the other files.
    Status AddRecord(TSonRec& rec);
    Status UpdateRecord(TSonRec& rec);

    // A zero Taille becomes the WAV file's size when the file exists (-1 when it cannot
    // be measured); any other value stays.
    void FillTaille(TSonRec& rec) const;
    // The same for a Taille and a file name given apart: the size Read would give.
    std::int32_t FilledSize(std::int32_t size, std::string_view fileName) const;
    // Refuses a clip whose WAV file (BaseWAV + `fileName`) is too large for Taille; a file
    // that is missing or no plain file is no refusal here (its size stays unknown).
    Status CheckWavFits(std::string_view fileName) const;

    // One record as the bulk walk hands it over: the fields as stored, the texts as views
    // into the block read (valid during the call only), Taille filled as Read fills it.
    struct SonFields {
        std::int32_t Auteur = 0;
        std::string_view Fichier;
        std::string_view Description;
        TDateTime DateAjout = 0.0;
        std::int32_t Taille = 0;
    };
    // Walks every record from the first, reading the file in large blocks and building no
    // record: `visit(index, fields)` for each. Cursor and Buffer end as after a walk
    // First..Next (on the last record). Returns the number of records visited.
    template <class Visit>
    std::int32_t ForEachSon(Visit visit) {
        return ForEachRecordRaw(SonVisitor(visit));
    }
    // The same over the records [first, end) only, the cursor left as it is; two threads
    // may walk two ranges at once.
    template <class Visit>
    std::int32_t ForEachSonIn(std::int32_t first, std::int32_t end, Visit visit) {
        return ForEachRecordRawIn(first, end, SonVisitor(visit));
    }
    // The same through the caller's block (MakeBlock, or room of its own for whole
    // records), for walks of many short ranges.
    template <class Visit>
    std::int32_t ForEachSonIn(std::int32_t first, std::int32_t end, Visit& visit,
                              std::span<std::uint8_t> block) {
        auto clip = SonVisitor(visit);
        return ForEachRecordRawIn(first, end, clip, block);
    }

    // Removes record Current: the last record moves into its slot (written there before
    // the file is shortened, so that no record is lost if the program stops half-way).
    Status DeleteRecord();
    // Moves forward to the next record of author `author`, or to the last record;
    // returns IsLast() of the position reached.
    bool FindAuteur(std::int32_t author);

private:
    template <class Visit>
    auto SonVisitor(Visit& visit) const {
        return [this, &visit](std::int32_t index, const std::uint8_t* raw) {
            SonFields f;
            f.Auteur = GetInt32LE(raw);
            f.Fichier = std::string_view(reinterpret_cast<const char*>(raw + 5), raw[4]);
            f.Description = std::string_view(reinterpret_cast<const char*>(raw + 261), raw[260]);
            f.DateAjout = GetDoubleLE(raw + 516);
            f.Taille = GetInt32LE(raw + 524);
            if (f.Taille == 0) f.Taille = FilledSize(0, f.Fichier);
            visit(index, static_cast<const SonFields&>(f));
        };
    }

    std::string BaseWAV_;
};

// Newest first: 1 when a is older than b, 0 when equal, -1 when a is newer.
std::int32_t CompareDateAjout(const TSonRec& a, const TSonRec& b);

}  // namespace zib
