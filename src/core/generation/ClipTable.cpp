// Reading Sons.db into the clips of a run.

#include "core/generation/ClipTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"
#include "core/util/HelperThread.h"

namespace zib {

namespace {

std::atomic<void (*)(std::size_t)> gReaderHook{nullptr};

// Appends one clip to the given arrays.
void Append(ClipEntries& entries, ClipTexts& descriptions, ClipTexts& fileNames,
            std::int32_t author, std::string_view fileName, std::string_view description,
            TDateTime date, std::int32_t size) {
    SonEntry e{};
    // A date that is not a number would break the ordering of the lists.
    e.DateAjout = std::isfinite(date) ? date : 0.0;
    e.Auteur = author;
    e.Taille = size;
    e.position = static_cast<std::uint32_t>(entries.size());
    fileName = fileName.substr(0, kShortStringMax);
    description = description.substr(0, kShortStringMax);
    e.fileLength = static_cast<std::uint8_t>(fileName.size());
    e.longDescription = static_cast<std::uint8_t>(description.size());
    e.descriptionAscii = IsAscii(description);
    // Within the reserved room: no copy of what is already there, no filling.
    e.fileName = fileNames.size() + 1;
    fileNames.resize(e.fileName + fileName.size());
    fileNames[e.fileName - 1] = static_cast<char>(e.fileLength);
    std::memcpy(fileNames.data() + e.fileName, fileName.data(), fileName.size());
    e.text = descriptions.size();
    descriptions.resize(e.text + description.size());
    std::memcpy(descriptions.data() + e.text, description.data(), description.size());
    entries.push_back(e);
}

}  // namespace

void detail::SetClipReaderHookForTesting(void (*hook)(std::size_t reader)) { gReaderHook = hook; }

void ClipsAsRead::Add(std::int32_t author, std::string_view fileName, std::string_view description,
                      TDateTime date, std::int32_t size) {
    Append(entries_, descriptions_, fileNames_, author, fileName, description, date, size);
}

void ClipsAsRead::Reserve(std::size_t n) {
    entries_.reserve(n);
    try {
        descriptions_.reserve(n * kShortStringMax);
        fileNames_.reserve(n * (kShortStringMax + 1));
    } catch (const std::bad_alloc&) {
        descriptions_.reserve(n * 48);
        fileNames_.reserve(n * 16);
    }
}

// The readers of Sons.db.
class ClipReader {
public:
    ClipReader(CSonFile& file, HelperThread& workers, std::int32_t authors)
        : file_(file), workers_(workers), authors_(authors) {}

private:
    // What one reader keeps of the records it walks: the clips it leaves out (by record),
    // and every author's first and last dates among its clips.
    struct Reader {
        std::vector<std::pair<std::int32_t, std::string>> leftOut;
        AuthorDates dates;
    };

    // `visit(index, fields)` for one reader: its clips go to the arrays given.
    auto Visitor(Reader& reader, ClipEntries& entries, ClipTexts& descriptions,
                 ClipTexts& fileNames) const {
        return [&, authors = authors_](std::int32_t index, const CSonFile::SonFields& clip) {
            // Sons.db may come from elsewhere: a clip whose record breaks the rules is left
            // out of everything (pages, macro file, upload) and reported by name. So is a
            // clip of no existing author, which no page would show while it took room in
            // the budget and on the server, and a clip whose size is not known (-1: not
            // measured, or a file larger than the record can say), which would count as
            // room in the budget.
            Status st = CheckClip(clip.Fichier, clip.Description, clip.DateAjout, clip.Taille);
            if (st && (clip.Auteur < 0 || clip.Auteur >= authors))
                st = Status::Fail(CheckClipAuthor(clip.Auteur, authors).message() +
                                  " Il n'est sur aucune page : il n'est pas publié.");
            if (st && clip.Taille < 0)
                st = Status::Fail(
                    "Sa taille n'est pas connue (-1) : son fichier n'a pas pu être mesuré, ou "
                    "il dépasse " +
                    ExactSize(kMaxClipSize) + ". Il n'est pas publié.");
            if (!st) {
                reader.leftOut.emplace_back(
                    index, "Son n° " + std::to_string(std::int64_t{index} + 1) + " (« " +
                               VisibleControls(Cp1252ToUtf8(clip.Fichier)) +
                               " ») : " + st.message());
                return;
            }
            Append(entries, descriptions, fileNames, clip.Auteur, clip.Fichier, clip.Description,
                   clip.DateAjout, clip.Taille);
            const SonEntry& e = entries.back();
            // Every clip kept has an author slot (the run refuses more authors than slots).
            if (const std::size_t slot = AuthorSlot(e.Auteur); slot != kNoAuthorSlot) {
                if (e.DateAjout >= reader.dates.DateDernier[slot])
                    reader.dates.DateDernier[slot] = e.DateAjout;
                if (e.DateAjout <= reader.dates.DatePremier[slot])
                    reader.dates.DatePremier[slot] = e.DateAjout;
            }
        };
    }

    // A large file is read by blocks, by the calling thread and the workers at once, each
    // taking the next block left (the faster read more): each reader gathers a block's
    // clips and texts aside, then takes room for them at the end of the shared arrays and
    // copies them there. The blocks' clips thus lie in the arrays in the order the blocks
    // were done, each block's together; `blocks_` tells where, block by block in file
    // order, and the ordering takes them in that order: the entries, texts and reports come
    // out as one reader, record after record, would give them. False when there is no
    // room for the arrays (then nothing was read).
    bool ReadShared(std::int32_t n, ClipsAsRead& clips, std::vector<Reader>& readers) {
        constexpr std::int32_t perBlock = CSonFile::kBlockRecords;
        const std::int32_t blocks = (n + perBlock - 1) / perBlock;
        try {
            // Room for the longest texts: only the part written to is ever taken from memory.
            clips.entries_.resize(static_cast<std::size_t>(n));
            clips.descriptions_.resize(static_cast<std::size_t>(n) * kShortStringMax);
            clips.fileNames_.resize(static_cast<std::size_t>(n) * (kShortStringMax + 1));
        } catch (const std::bad_alloc&) {
            clips = ClipsAsRead();
            return false;
        }
        const std::size_t count =
            std::min(workers_.Helpers() + 1, static_cast<std::size_t>(blocks));
        readers.resize(count);
        clips.blocks_.assign(static_cast<std::size_t>(blocks), {});
        std::atomic<std::int32_t> next{0};
        std::atomic<std::size_t> entries{0}, descriptionBytes{0}, fileNameBytes{0};
        // The readers' blocks side by side in one piece of memory (one huge page for up to
        // eight of them), rather than a page each.
        constexpr std::size_t perReader = std::size_t{perBlock} * TSonRec::kSize;
        CSonFile::Block room(count * perReader);
        workers_.Share(count, [&](std::size_t number) {
            ClipEntries mine;
            ClipTexts myDescriptions, myFileNames;
            mine.reserve(static_cast<std::size_t>(perBlock));
            myDescriptions.reserve(static_cast<std::size_t>(perBlock) * 64);
            myFileNames.reserve(static_cast<std::size_t>(perBlock) * 32);
            auto visit = Visitor(readers[number], mine, myDescriptions, myFileNames);
            const std::span<std::uint8_t> block(room.data() + number * perReader, perReader);
            for (;;) {
                if (const auto hook = gReaderHook.load(std::memory_order_relaxed)) hook(number);
                const std::int32_t b = next.fetch_add(1, std::memory_order_relaxed);
                if (b >= blocks) break;
                mine.clear();
                myDescriptions.clear();
                myFileNames.clear();
                const std::int32_t end = static_cast<std::int32_t>(
                    std::min<std::int64_t>(n, std::int64_t{b + 1} * perBlock));
                file_.ForEachSonIn(b * perBlock, end, visit, block);
                // The entries keep the places their texts have in this reader's arrays: the
                // ordering finds each text from its block's start.
                const std::size_t e = entries.fetch_add(mine.size(), std::memory_order_relaxed);
                const std::size_t t =
                    descriptionBytes.fetch_add(myDescriptions.size(), std::memory_order_relaxed);
                const std::size_t f =
                    fileNameBytes.fetch_add(myFileNames.size(), std::memory_order_relaxed);
                if (!mine.empty())
                    std::memcpy(clips.entries_.data() + e, mine.data(),
                                mine.size() * sizeof(SonEntry));
                if (!myDescriptions.empty())
                    std::memcpy(clips.descriptions_.data() + t, myDescriptions.data(),
                                myDescriptions.size());
                if (!myFileNames.empty())
                    std::memcpy(clips.fileNames_.data() + f, myFileNames.data(),
                                myFileNames.size());
                clips.blocks_[static_cast<std::size_t>(b)] = {e, mine.size(), t, f};
            }
        });
        clips.entries_.resize(entries.load());
        clips.descriptions_.resize(descriptionBytes.load());
        clips.fileNames_.resize(fileNameBytes.load());
        // The cursor ends on the last record, as after a walk from the first.
        file_.Last();
        return true;
    }

public:
    ClipReading Read() {
        const std::int32_t n = std::max(file_.Count(), 0);
        ClipReading reading;
        std::vector<Reader> readers;
        if (!(n >= kSharedFrom && workers_.Started() && ReadShared(n, reading.clips, readers))) {
            // One reader, the clips straight into the arrays; the cursor ends on the last
            // record, as after a walk from the first.
            reading.clips.Reserve(static_cast<std::size_t>(n));
            readers.resize(1);
            ClipsAsRead& c = reading.clips;
            file_.ForEachSon(Visitor(readers[0], c.entries_, c.descriptions_, c.fileNames_));
        }
        // Every author's first and last dates, and the reports in file order.
        std::vector<std::pair<std::int32_t, std::string>> leftOut;
        for (Reader& r : readers) {
            for (std::size_t a = 0; a < kMaxAuteurs; ++a) {
                reading.dates.DatePremier[a] =
                    std::min(reading.dates.DatePremier[a], r.dates.DatePremier[a]);
                reading.dates.DateDernier[a] =
                    std::max(reading.dates.DateDernier[a], r.dates.DateDernier[a]);
            }
            for (auto& clip : r.leftOut) leftOut.push_back(std::move(clip));
        }
        std::sort(leftOut.begin(), leftOut.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& [index, text] : leftOut) reading.leftOut.push_back(std::move(text));
        return reading;
    }

private:
    CSonFile& file_;
    HelperThread& workers_;
    std::int32_t authors_;
};

ClipReading ReadClips(CSonFile& file, HelperThread& workers, std::int32_t authors) {
    return ClipReader(file, workers, authors).Read();
}

}  // namespace zib
