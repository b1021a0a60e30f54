#pragma once
// The clips of a generation: one compact entry per clip (its author, date and size, and
// where its two texts lie) and two blocks of texts, the descriptions and the file names.
//
// A table is made in two steps. ReadClips reads Sons.db into a ClipsAsRead (by several
// threads for a large file, block by block, each block's clips side by side); OrderClips
// then lays the clips out in the order the site's files need and gives the ClipTable that
// the rest of the run reads:
//  - every author's clips side by side, newest first (clips of equal date in Sons.db
//    order), the clips without an author slot after the last author's (ReadClips leaves
//    such clips out; the ordering still places them for a table made otherwise);
//  - TousLesSons, every clip newest first, as indices into the entries;
//  - the file names in the order of TousLesSons reversed (oldest first), so that a walk
//    over the clips that are not published (the oldest ones) reads them in order.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/Records.h"
#include "core/time/DateTime.h"
#include "core/util/BigAllocator.h"

namespace zib {

class HelperThread;

// One clip. An entry made without values (SonEntry e;, or an array made to a size) is left
// unfilled, as a plain number is: SonEntry e{} is all zeroes.
struct SonEntry {
    TDateTime DateAjout;
    std::int32_t Auteur;
    std::int32_t Taille;
    std::uint64_t text;      // offset of Description in the block of descriptions
    std::uint64_t fileName;  // offset of Fichier in the block of file names (after its length byte)
    std::uint32_t position;  // position in Sons.db (once ordered)
    std::uint8_t fileLength;
    std::uint8_t longDescription;
    bool descriptionAscii;  // true: no byte of Description outside ASCII
};
static_assert(sizeof(SonEntry) == 40, "an entry stays five words: the ordering moves them all");
static_assert(std::is_trivially_default_constructible_v<SonEntry>,
              "the arrays of entries are made to a size without a pass of zeroes");

// Every author's first and last dates (DateMax and DateMin for an author without clips).
struct AuthorDates {
    AuthorDates() {
        DatePremier.fill(DateMaxValue());
        DateDernier.fill(kDateMin);
    }
    std::array<TDateTime, kMaxAuteurs> DatePremier;
    std::array<TDateTime, kMaxAuteurs> DateDernier;
};

// The slot of the clips whose author has no slot of its own (-1, or beyond MaxAuteurs).
inline constexpr std::size_t kNoAuthorSlot = kMaxAuteurs;
inline constexpr std::size_t AuthorSlot(std::int32_t author) {
    return author >= 0 && author < kMaxAuteurs ? static_cast<std::size_t>(author) : kNoAuthorSlot;
}

using ClipEntries = std::vector<SonEntry, BigAllocator<SonEntry>>;
using ClipTexts = std::vector<char, BigAllocator<char>>;

// The clips as Sons.db gave them, before the ordering: only OrderClips reads them.
class ClipsAsRead {
public:
    // Appends one clip, in Sons.db order (texts cut to 255 bytes; a date that is not a number
    // reads 0). The readers add every clip through it.
    void Add(std::int32_t author, std::string_view fileName, std::string_view description,
             TDateTime date, std::int32_t size);
    void Add(const TSonRec& clip) {
        Add(clip.Auteur, clip.Fichier, clip.Description, clip.DateAjout, clip.Taille);
    }
    std::size_t Count() const { return entries_.size(); }
    // Room for `n` clips: for the longest texts when the address space allows (only the
    // part written to is taken from memory), else the texts grow as they come.
    void Reserve(std::size_t n);

private:
    friend class ClipReader;
    friend class ClipOrdering;
    ClipEntries entries_;
    ClipTexts descriptions_;
    ClipTexts fileNames_;  // each name after its length byte
    // For a file read by several threads: where each block of Sons.db went in the arrays,
    // block by block in file order (each block's texts side by side, in the order of its
    // entries). Empty: the arrays are in file order.
    struct Block {
        std::size_t firstEntry = 0;
        std::size_t entries = 0;
        std::size_t firstDescription = 0;
        std::size_t firstFileName = 0;  // its first name's length byte
    };
    std::vector<Block> blocks_;
};

// What ReadClips gives: the clips, every author's first and last dates, and the clips left
// out because their record breaks the catalogue's rules, one text each in file order
// ("Son n° 3 (« x.wav ») : ...", UTF-8).
struct ClipReading {
    ClipsAsRead clips;
    AuthorDates dates;
    std::vector<std::string> leftOut;
};

// From this many clips on, Sons.db is read and the clips ordered by `workers` too (below,
// by the calling thread alone: a few milliseconds of work is not worth waking threads).
inline constexpr std::int32_t kSharedFrom = 8192;

// Reads every record of Sons.db (as the sound file delivers them, sizes filled), its
// cursor left on the last record as after a walk from the first. A file of kSharedFrom
// clips or more is read by `workers` and the calling thread at once, block by block.
// `authors` is the number of records of Auteurs.db: a clip naming none of them is left out,
// as is a clip whose size is not known (-1).
ClipReading ReadClips(CSonFile& file, HelperThread& workers, std::int32_t authors);

// The clips in the order of the files (see above).
class ClipTable {
public:
    ClipTable() = default;

    const ClipEntries& Entries() const { return entries_; }
    std::string_view Fichier(const SonEntry& s) const {
        return std::string_view(fileNames_.data() + s.fileName, s.fileLength);
    }
    std::string_view Description(const SonEntry& s) const {
        return std::string_view(descriptions_.data() + s.text, s.longDescription);
    }
    // Author `author`'s clips, newest first; empty for an author without a slot.
    std::span<const SonEntry> SonsParAuteur(std::int32_t author) const {
        const std::size_t slot = AuthorSlot(author);
        return slot == kNoAuthorSlot ? std::span<const SonEntry>() : byAuthor_[slot];
    }
    // Every clip, newest first: indices into Entries().
    std::span<const std::uint32_t> TousLesSons() const { return allClips_; }
    // The file names of the clips from the oldest on, one after the other (as many as
    // there are clips).
    class OldestNames {
    public:
        explicit OldestNames(const char* first) : p_(first) {}
        std::string_view Next() {
            const std::size_t length = static_cast<unsigned char>(*p_);
            const std::string_view name(p_ + 1, length);
            p_ += 1 + length;
            return name;
        }

    private:
        const char* p_;
    };
    OldestNames FromOldest() const { return OldestNames(fileNames_.data()); }
    // Calls `name(fichier)` for the file names of the `count` oldest clips, oldest first.
    template <class Name>
    void ForEachOldestName(std::size_t count, Name name) const {
        OldestNames names = FromOldest();
        for (std::size_t k = 0; k < count; ++k) name(names.Next());
    }

private:
    friend class ClipOrdering;
    ClipEntries entries_;
    ClipTexts descriptions_;
    ClipTexts fileNames_;
    // In small pages: made while the entries, their texts, the ordering's keys and the new
    // file names are all held, it takes no fresh huge page for a few hundred kilobytes.
    std::vector<std::uint32_t, BigAllocator<std::uint32_t, false>> allClips_;
    std::array<std::span<const SonEntry>, kMaxAuteurs> byAuthor_{};
};

// Orders the clips (see above); `clips` is left empty. The passes are shared by `workers`
// and the calling thread from kSharedFrom clips on.
ClipTable OrderClips(ClipsAsRead clips, HelperThread& workers);

namespace detail {

// Test seam: called each time a reader of a large Sons.db asks for its next block, with
// its number (0: the calling thread), so that a test can slow a reader down and see the
// others read nearly everything.
void SetClipReaderHookForTesting(void (*hook)(std::size_t reader));

}  // namespace detail

}  // namespace zib
