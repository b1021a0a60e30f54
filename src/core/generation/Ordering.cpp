// The ordering of a run's clips (OrderClips, see ClipTable.h).
//
// The list of all clips is one stable sort of the entries by date, newest first (equal
// dates keep their Sons.db order): a radix sort of keys made from the dates. The entries
// are then laid out again, author after author (the clips without an author slot last), in
// the order of that list: each author's clips come out newest first, and every later pass
// over an author's clips reads memory in order. The descriptions follow their entries; the
// file names are laid out oldest first for the walks over the clips that are not published.
//
// Every pass is shared by slices of the entries, each slice writing only to places of its
// own, so the result does not depend on which thread did what. The arrays are made in an
// order that lets each new one take a block just given back (see KeepBigBlocks).

#include <algorithm>
#include <array>
#include <cstring>

#include "core/generation/ClipTable.h"
#include "core/util/HelperThread.h"

namespace zib {

namespace {

// A clip's place in the list of all clips: a key that orders as the dates do, newest
// first, and where the clip's entry lies.
struct SortKey {
    std::uint64_t key;
    std::uint32_t entry;  // the entry's index in the array of entries
    std::uint8_t slot;    // the author's slot, or the slot of the clips without one
    std::uint8_t fileNameLength;
    std::uint8_t descriptionLength;
};

// The key of a date: as unsigned integers, a newer date gives a smaller key and equal
// dates the same key (0 and -0 included).
std::uint64_t DateKey(TDateTime date) {
    const double d = date + 0.0;  // -0 becomes 0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    const std::uint64_t increasing = (bits & sign) ? ~bits : bits | sign;
    return ~increasing;
}

// An array of `n` items cut in `parts` slices of `size` items (the last one shorter), the
// parts of a share: slice h is [Begin(h), End(h)), and the item at i is in slice Of(i).
struct Slices {
    Slices(std::size_t items, std::size_t slices)
        : n(items),
          parts(slices),
          size(static_cast<std::uint32_t>((items + slices - 1) / slices)) {}
    std::size_t Begin(std::size_t h) const { return std::min(n, h * size); }
    std::size_t End(std::size_t h) const { return std::min(n, (h + 1) * size); }
    std::size_t Of(std::uint32_t i) const { return i / size; }
    std::size_t n, parts;
    std::uint32_t size;
};

// Sorts the keys by increasing `key`, keeping the order of equal keys: a radix sort on
// 11-bit digits, from the lowest, skipping the digits that every key shares. Each pass is
// shared by the slices of the array: in each bucket the keys of a slice go before those of
// the next one, so the order of equal keys is kept. Returns the array that holds the
// result (`a` or `scratch`).
SortKey* SortKeys(SortKey* a, SortKey* scratch, const Slices& slices, HelperThread& workers) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    constexpr unsigned kPasses = (64 + kBits - 1) / kBits;
    using Buckets = std::array<std::uint32_t, kBuckets>;
    auto digit = [](std::uint64_t key, unsigned pass) {
        return static_cast<std::size_t>((key >> (pass * kBits)) & (kBuckets - 1));
    };
    const std::size_t n = slices.n, parts = slices.parts;
    if (n == 0) return a;

    // Every digit of every key, counted by slices: the totals tell which passes to skip,
    // and the first pass takes its slices' counts from here.
    std::vector<std::vector<Buckets>> counts(parts);
    workers.Share(parts, [&](std::size_t h) {
        counts[h].assign(kPasses, Buckets{});
        for (std::size_t k = slices.Begin(h); k < slices.End(h); ++k)
            for (unsigned p = 0; p < kPasses; ++p) ++counts[h][p][digit(a[k].key, p)];
    });
    std::vector<unsigned> passes;
    for (unsigned p = 0; p < kPasses; ++p) {
        const std::size_t d = digit(a[0].key, p);
        std::size_t total = 0;
        for (std::size_t h = 0; h < parts; ++h) total += counts[h][p][d];
        if (total != n) passes.push_back(p);
    }

    // The counts of the current pass's digit in each slice of the array it reads, and, for
    // each slice, those of the next pass's digit by the slice of the new array each of its
    // keys lands in (each part makes its own, on its own thread, the first time it needs
    // them).
    std::vector<Buckets> perSlice(parts), place(parts);
    if (!passes.empty())
        for (std::size_t h = 0; h < parts; ++h) perSlice[h] = counts[h][passes[0]];
    std::vector<std::vector<Buckets>> nextCounts(parts);
    for (std::size_t q = 0; q < passes.size(); ++q) {
        const unsigned p = passes[q];
        std::uint32_t position = 0;
        for (std::size_t s = 0; s < kBuckets; ++s)
            for (std::size_t h = 0; h < parts; ++h) {
                place[h][s] = position;
                position += perSlice[h][s];
            }
        const bool more = q + 1 < passes.size();
        const unsigned p2 = more ? passes[q + 1] : 0;
        workers.Share(parts, [&](std::size_t h) {
            Buckets& here = place[h];
            std::vector<Buckets>& following = nextCounts[h];
            if (more && following.empty())
                following.resize(parts);  // all zeroes
            else if (more)
                for (Buckets& b : following) b.fill(0);
            for (std::size_t k = slices.Begin(h); k < slices.End(h); ++k) {
                const std::uint32_t at = here[digit(a[k].key, p)]++;
                scratch[at] = a[k];
                if (more) ++following[slices.Of(at)][digit(a[k].key, p2)];
            }
        });
        std::swap(a, scratch);
        if (more)
            workers.Share(parts, [&](std::size_t h) {
                for (std::size_t s = 0; s < kBuckets; ++s) {
                    std::uint32_t sum = 0;
                    for (std::size_t g = 0; g < parts; ++g) sum += nextCounts[g][h][s];
                    perSlice[h][s] = sum;
                }
            });
    }
    return a;
}

// The fewest entries worth a slice of their own in the ordering's shares.
constexpr std::size_t kPerSlice = 4096;

}  // namespace

class ClipOrdering {
public:
    static ClipTable Order(ClipsAsRead& clips, HelperThread& workers);
};

ClipTable ClipOrdering::Order(ClipsAsRead& clips, HelperThread& workers) {
    constexpr std::size_t kSlots = kNoAuthorSlot + 1;
    ClipTable table;
    ClipEntries& entries = table.entries_;
    ClipTexts& descriptions = table.descriptions_;
    ClipTexts& fileNames = table.fileNames_;
    entries = std::move(clips.entries_);
    descriptions = std::move(clips.descriptions_);
    fileNames = std::move(clips.fileNames_);
    std::vector<ClipsAsRead::Block> blocks = std::move(clips.blocks_);
    clips = ClipsAsRead();
    const std::size_t n = entries.size();
    if (n == 0) return table;
    // The entries in Sons.db order: block after block as `blocks` gives them, or as they lie
    // when they were added one by one. `firsts[b]` is the place, among all the entries in
    // that order, of block b's first one.
    if (blocks.empty()) blocks.push_back({0, n, 0, 0});
    std::vector<std::size_t> firsts(blocks.size() + 1, 0);
    for (std::size_t b = 0; b < blocks.size(); ++b) firsts[b + 1] = firsts[b] + blocks[b].entries;
    // Each pass below is shared by slices of the entries in that order (or of the list in
    // date order), each part writing to places of its own.
    const Slices slices(n, std::clamp<std::size_t>(n / kPerSlice, 1, workers.Helpers() + 1));
    const std::size_t parts = slices.parts;
    // `visit(i, entry, description, fileName)` for the entries of slice h, in Sons.db
    // order: `i` is the entry's place among all the entries in that order, `description`
    // and `fileName` where its description and file name (its length byte) lie now (each
    // block's texts are side by side, in the order of its entries).
    auto forSlice = [&](std::size_t h, auto visit) {
        std::size_t i = slices.Begin(h);
        const std::size_t end = slices.End(h);
        auto b = static_cast<std::size_t>(std::upper_bound(firsts.begin(), firsts.end(), i) -
                                          firsts.begin()) -
                 1;
        for (; i < end; ++b) {
            const SonEntry* e = entries.data() + blocks[b].firstEntry;
            std::size_t description = blocks[b].firstDescription,
                        fileName = blocks[b].firstFileName;
            for (const SonEntry* from = e + (i - firsts[b]); e < from; ++e) {
                description += e->longDescription;
                fileName += 1 + std::size_t{e->fileLength};
            }
            for (const std::size_t blockEnd = std::min(end, firsts[b + 1]); i < blockEnd; ++i) {
                visit(i, *e, description, fileName);
                description += e->longDescription;
                fileName += 1 + std::size_t{e->fileLength};
                ++e;
            }
        }
    };

    // The keys, in Sons.db order (each with its entry's place), and the room each author
    // takes, counted by slice.
    struct Room {
        std::array<std::size_t, kSlots> clips{}, bytes{};
        std::size_t fileNameBytes = 0;
    };
    std::vector<Room> perSlice(parts);
    // The keys and the sort's second array in one block, large enough for the descriptions
    // too: given back as one, it takes the new descriptions below.
    std::vector<SortKey, BigAllocator<SortKey>> keys(
        std::max(2 * n, (descriptions.size() + sizeof(SortKey) - 1) / sizeof(SortKey)));
    SortKey* const scratch = keys.data() + n;
    workers.Share(parts, [&](std::size_t h) {
        Room& room = perSlice[h];
        forSlice(h, [&](std::size_t i, const SonEntry& e, std::size_t, std::size_t) {
            const std::size_t slot = AuthorSlot(e.Auteur);
            keys[i] = {DateKey(e.DateAjout), static_cast<std::uint32_t>(&e - entries.data()),
                       static_cast<std::uint8_t>(slot), e.fileLength, e.longDescription};
            ++room.clips[slot];
            room.bytes[slot] += e.longDescription;
            room.fileNameBytes += 1 + e.fileLength;
        });
    });
    const SortKey* order = SortKeys(keys.data(), scratch, slices, workers);

    // Where each entry and its texts go, from the list in date order: only the keys are
    // read, in order, and each entry takes its new places in place of the old ones (`position`
    // holds its new index until it moves there; where its texts lie now, its block tells).
    // Each slice of the list first counts what it takes of each author, so that every slice
    // knows where its own clips of each author start.
    Room total;
    for (const Room& r : perSlice) {
        for (std::size_t s = 0; s < kSlots; ++s) {
            total.clips[s] += r.clips[s];
            total.bytes[s] += r.bytes[s];
        }
        total.fileNameBytes += r.fileNameBytes;
    }
    std::array<std::size_t, kSlots> first{}, firstText{};
    for (std::size_t s = 1; s < kSlots; ++s) {
        first[s] = first[s - 1] + total.clips[s - 1];
        firstText[s] = firstText[s - 1] + total.bytes[s - 1];
    }
    const std::size_t descriptionBytes = firstText[kNoAuthorSlot] + total.bytes[kNoAuthorSlot];
    const std::size_t fileNameBytes = total.fileNameBytes;
    std::vector<Room> inList(parts);
    workers.Share(parts, [&](std::size_t h) {
        Room& room = inList[h];
        for (std::size_t k = slices.Begin(h); k < slices.End(h); ++k) {
            const SortKey& c = order[k];
            ++room.clips[c.slot];
            room.bytes[c.slot] += c.descriptionLength;
            room.fileNameBytes += 1 + std::size_t{c.fileNameLength};
        }
    });
    // The new block of file names first: it takes the block the readers read Sons.db into,
    // where that one is large enough, and the list takes small pages of its own.
    ClipTexts newFileNames(fileNameBytes);
    table.allClips_.resize(n);
    workers.Share(parts, [&](std::size_t h) {
        std::array<std::size_t, kSlots> next = first, nextText = firstText;
        std::size_t fileNamesEnd = fileNameBytes;
        for (std::size_t before = 0; before < h; ++before) {
            const Room& r = inList[before];
            for (std::size_t s = 0; s < kSlots; ++s) {
                next[s] += r.clips[s];
                nextText[s] += r.bytes[s];
            }
            fileNamesEnd -= r.fileNameBytes;
        }
        for (std::size_t k = slices.Begin(h); k < slices.End(h); ++k) {
            const SortKey& c = order[k];
            SonEntry& e = entries[c.entry];
            e.text = nextText[c.slot];
            nextText[c.slot] += c.descriptionLength;
            fileNamesEnd -= 1 + std::size_t{c.fileNameLength};
            e.fileName = fileNamesEnd + 1;
            e.position = static_cast<std::uint32_t>(next[c.slot]++);
            table.allClips_[k] = e.position;
        }
    });
    decltype(keys)().swap(keys);

    // The descriptions, then the file names, then the entries, read in order, each written
    // to its place: one array at a time, each old one given back as soon as it is moved,
    // so that the new arrays take memory the run has just had rather than more (the keys'
    // block takes the descriptions, the old descriptions' block the entries). The places
    // are all over the new arrays: each is asked for some entries ahead, so that the
    // processor fetches several at once.
    constexpr std::size_t kAhead = 16;
    const SonEntry* const entriesEnd = entries.data() + n;
    {
        ClipTexts moved(descriptionBytes);
        if (!moved.empty())  // else every description is empty: nothing to move
            workers.Share(parts, [&](std::size_t h) {
                forSlice(h, [&](std::size_t, const SonEntry& e, std::size_t from, std::size_t) {
                    if (&e + kAhead < entriesEnd)
                        __builtin_prefetch(moved.data() + (&e)[kAhead].text, 1);
                    std::memcpy(moved.data() + e.text, descriptions.data() + from,
                                e.longDescription);
                });
            });
        descriptions.swap(moved);
    }
    {
        workers.Share(parts, [&](std::size_t h) {
            forSlice(h, [&](std::size_t, const SonEntry& e, std::size_t, std::size_t from) {
                if (&e + kAhead < entriesEnd)
                    __builtin_prefetch(newFileNames.data() + (&e)[kAhead].fileName - 1, 1);
                newFileNames[e.fileName - 1] = static_cast<char>(e.fileLength);
                std::memcpy(newFileNames.data() + e.fileName, fileNames.data() + from + 1,
                            e.fileLength);
            });
        });
        fileNames.swap(newFileNames);
        // Given back after the descriptions' old block: the entries take that one (of two
        // blocks of the same size, the first given back is taken first).
        decltype(newFileNames)().swap(newFileNames);
    }
    {
        ClipEntries placed(n);
        workers.Share(parts, [&](std::size_t h) {
            forSlice(h, [&](std::size_t i, const SonEntry& read, std::size_t, std::size_t) {
                if (&read + kAhead < entriesEnd)
                    __builtin_prefetch(placed.data() + (&read)[kAhead].position, 1);
                SonEntry e = read;
                e.position = static_cast<std::uint32_t>(i);
                placed[read.position] = e;
            });
        });
        entries.swap(placed);
    }
    decltype(blocks)().swap(blocks);
    for (std::size_t s = 0; s < kNoAuthorSlot; ++s)
        table.byAuthor_[s] = std::span<const SonEntry>(entries.data() + first[s], total.clips[s]);
    return table;
}

ClipTable OrderClips(ClipsAsRead clips, HelperThread& workers) {
    return ClipOrdering::Order(clips, workers);
}

}  // namespace zib
