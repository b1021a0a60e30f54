#include "core/catalogue/CatalogueFiles.h"

#include <sys/stat.h>

#include <climits>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib {

void CPageFile::FillComboBox(std::vector<std::string>& items) {
    FillTexts(items, [](const TPageRec& r) { return r.Titre; });
}

void CAuteurFile::FillComboBox(std::vector<std::string>& items) {
    FillTexts(items, [](const TAuteurRec& r) { return r.Description; });
}

std::int32_t FileSizeOf(const std::string& path) {
    // The size is measured without opening the file, so that a file that cannot be
    // opened for writing (read-only, say) still gives its size.
    struct stat st {};
    if (::stat(ToFsPath(CutShort(path)).c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) || st.st_size > INT32_MAX) return -1;
    return static_cast<std::int32_t>(st.st_size);
}

void CSonFile::FillTaille(TSonRec& rec) const { rec.Taille = FilledSize(rec.Taille, rec.Fichier); }

std::int32_t CSonFile::FilledSize(std::int32_t size, std::string_view fileName) const {
    // A name that is no plain file of the sound folder is never looked up elsewhere.
    if (size != 0 || !CheckFile(fileName)) return size;
    const std::string path = WavPath(BaseWAV_, fileName);
    struct stat st {};
    if (::stat(ToFsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return FileSizeOf(path);
    return size;
}

Status CSonFile::CheckWavFits(std::string_view fileName) const {
    if (!CheckFile(fileName)) return Status::Ok();  // refused by the name's rule
    struct stat st {};
    if (::stat(ToFsPath(WavPath(BaseWAV_, fileName)).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Status::Ok();
    return CheckWavSizeFits(static_cast<std::int64_t>(st.st_size), fileName);
}

void CSonFile::Read() {
    if (Count_ > 0) {
        if (ReadInto(Current_, Buffer_)) FillTaille(Buffer_);
    } else {
        Buffer_.Auteur = -1;
        Buffer_.DateAjout = Now();
    }
}

Status CSonFile::AddRecord(TSonRec& rec) {
    FillTaille(rec);
    return RecordFile::AddRecord(rec);
}

Status CSonFile::UpdateRecord(TSonRec& rec) {
    FillTaille(rec);
    return RecordFile::UpdateRecord(rec);
}

Status CSonFile::DeleteRecord() {
    const std::int32_t n = Count_;
    const std::int32_t s = Current_;
    if (n < 0) return NotOpen();
    if (n == 0 || s < 0 || s >= n) return Status::Ok();  // no current record to remove
    const TSonRec before = Buffer_;

    Last();
    TSonRec moved = Buffer_;
    if (n > 1 && s >= 0 && s < n - 1) {
        // The former last record goes into the freed slot first: should the program stop
        // before the file is shortened, the record is then present twice, never lost.
        FillTaille(moved);
        Status st = WriteAt(s, moved);
        if (!st) {
            Current_ = s;
            Buffer_ = before;
            return st;
        }
        Status cut = TruncateTo(n - 1);
        Current_ = s;
        Buffer_ = moved;
        if (!cut) return cut;  // slot s holds the moved record; the file still counts n
        Count_ = n - 1;
        return Status::Ok();
    }
    Status cut = TruncateTo(n - 1);
    if (!cut) {
        Current_ = s;
        Buffer_ = before;
        return cut;
    }
    Current_ = n - 1;
    Count_ = n - 1;
    return Status::Ok();
}

bool CSonFile::FindAuteur(std::int32_t author) {
    TSonRec rec;
    for (;;) {
        Next();
        GetRecord(rec);
        const bool last = IsLast();
        if (last || rec.Auteur == author) return last;
    }
}

std::int32_t CompareDateAjout(const TSonRec& a, const TSonRec& b) {
    if (a.DateAjout < b.DateAjout) return 1;
    if (a.DateAjout > b.DateAjout) return -1;
    return 0;
}

}  // namespace zib
