#include "core/order/OrderMatching.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/Fold.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"
#include "core/util/HelperThread.h"
#include "core/util/HugePages.h"

namespace zib {

ListeSons BuildListeSons(CSonFile& sonFile) {
    ListeSons list;
    const std::int32_t count = sonFile.Count();
    if (count > 0) list.reserve(static_cast<std::size_t>(count));
    sonFile.First();
    TSonRec rec;
    for (std::int32_t i = 0; i < count; ++i) {
        sonFile.GetRecord(rec);
        list.push_back({rec.Fichier, WithoutItalicTags(rec.Description)});
        sonFile.Next();
    }
    return list;
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLineViews(text);
    return {lines.begin(), lines.end()};
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

namespace {

// A sieve in front of the table of line texts: most clips' descriptions are in no line,
// and one bit, indexed by a hash of the text's length and of its first and last eight
// bytes, turns most of them away before the table's own hash and lookup.
class Sieve {
public:
    void Ajouter(std::string_view text) {
        const std::size_t i = SlotOf(text);
        bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    bool CanContain(std::string_view text) const {
        const std::size_t i = SlotOf(text);
        return (bits_[i / 64] >> (i % 64)) & 1u;
    }

private:
    static constexpr unsigned kLog = 18;  // 2^18 bits: 32 KB
    static std::uint64_t Mot(const char* p, std::size_t n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n < 8 ? n : 8);
        return w;
    }
    static std::size_t SlotOf(std::string_view t) {
        const std::size_t n = t.size();
        std::uint64_t h = Mot(t.data(), n) * 0x9E3779B97F4A7C15u;
        h ^= (n > 8 ? Mot(t.data() + n - 8, 8) : 0) * 0xC2B2AE3D27D4EB4Fu;
        h ^= (h >> 31) ^ (n * 0x165667B19E3779F9u);
        h *= 0xBF58476D1CE4E5B9u;
        return static_cast<std::size_t>(h >> (64 - kLog));
    }
    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>((std::size_t{1} << kLog) / 64);
};

// Each distinct line text leads to the positions where it stands, ascending (indices into
// the keys): the first one, then the others (most texts have none); `next` is the first
// position not used yet.
struct Positions {
    std::size_t first = 0;
    std::vector<std::size_t> others;
    std::size_t next = 0;
    std::size_t Count() const { return 1 + others.size(); }
    std::size_t At(std::size_t k) const { return k == 0 ? first : others[k - 1]; }
    // Adds position `k` of a text; `neuve` tells whether the text was not seen before.
    void Ajouter(std::size_t k, bool neuve) {
        if (neuve)
            first = k;
        else
            others.push_back(k);
    }
};

// The first pass of GenererListeSur through `walk` itself, one clip after the other.
template <class Walk>
auto CandidatesOf(Walk& walk) {
    return [&walk](auto find, auto take) {
        walk([&](std::size_t s, std::string_view fileName, std::string_view description) {
            if (Positions* p = find(description)) take(s, fileName, *p);
        });
    };
}

// The matching over the clips that `candidats(trouve, prend)` walks in list order (both
// passes go through it, the second with a `find` of its own): `trouve(description)`
// (which only reads, and may be called from several threads at once) gives the line
// text's positions, or nothing; `prend(index, fichier, positions)` must then be called in
// list order for the clips that `find` found. `decrire(index)` gives a clip's description
// without italic tags. The lines are cleaned and converted by slices shared with `team`.
template <class Candidates, class Decrire>
GeneratedList GenerateListOn(Candidates candidates, Decrire decrire,
                             std::span<const std::string_view> linesUtf8, bool secondPass,
                             HelperThread& team) {
    // Each line trimmed and, unless it is all ASCII (then it is its own Windows-1252
    // text), converted to Windows-1252 (nothing when it cannot be), by slices; then, in
    // order, the lines left non-empty (`cleaned`) and, among them, those that Windows-1252
    // can hold (`keys`, views of `cleaned` or of `convertis`; `origin` maps them back).
    const std::size_t nLines = linesUtf8.size();
    const std::size_t slices = std::clamp<std::size_t>(nLines / 1024, 1, team.Helpers() + 1);
    std::vector<std::string_view> sizes(nLines);
    std::vector<std::optional<std::string>> converted(nLines);
    std::vector<char> ascii(nLines, 0);
    team.Share(slices, [&](std::size_t h) {
        for (std::size_t i = nLines * h / slices; i < nLines * (h + 1) / slices; ++i) {
            sizes[i] = TrimView(linesUtf8[i]);
            if (sizes[i].empty()) continue;
            if (IsAscii(sizes[i]))
                ascii[i] = 1;
            else if (Result<std::string> key = Utf8ToCp1252(sizes[i]))
                converted[i] = std::move(key).value();
        }
    });
    // Reserved in full: the views below stay valid. The lines left non-empty are views
    // of the caller's lines.
    std::vector<std::string_view> cleaned;
    std::vector<std::string> convertis;
    std::vector<std::string_view> keys;
    std::vector<std::size_t> origin;
    cleaned.reserve(nLines);
    convertis.reserve(nLines);
    keys.reserve(nLines);
    origin.reserve(nLines);
    for (std::size_t i = 0; i < nLines; ++i) {
        if (sizes[i].empty()) continue;
        cleaned.push_back(sizes[i]);
        if (ascii[i]) {
            keys.push_back(cleaned.back());
        } else if (converted[i]) {
            convertis.push_back(std::move(*converted[i]));
            keys.push_back(convertis.back());
        } else {
            continue;
        }
        origin.push_back(cleaned.size() - 1);
    }
    std::vector<bool> used(cleaned.size(), false);

    // A clip takes the first unused position of its description, which is the first
    // remaining equal line of the box.
    std::unordered_map<std::string_view, Positions> byText;
    byText.reserve(keys.size());
    Sieve sieve;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string_view text = keys[k].substr(0, kShortStringMax);
        const auto [it, neuve] = byText.try_emplace(text);
        it->second.Ajouter(k, neuve);
        sieve.Ajouter(text);
    }

    GeneratedList out;
    std::vector<std::size_t> found;  // the clips that took a line, ascending
    std::vector<bool> keyUsed(keys.size(), false);
    std::size_t remaining = keys.size();
    auto find = [&](std::string_view description) -> Positions* {
        if (!sieve.CanContain(description)) return nullptr;
        const auto it = byText.find(description);
        return it == byText.end() ? nullptr : &it->second;
    };
    candidates(find, [&](std::size_t s, std::string_view fileName, Positions& p) {
        if (remaining == 0 || p.next == p.Count()) return;
        keyUsed[p.At(p.next++)] = true;
        --remaining;
        found.push_back(s);
        if (Status st = CheckFile(fileName); !st)
            out.setAside.push_back("« " + VisibleControls(Cp1252ToUtf8(fileName)) +
                                   " » : " + st.message());
        else
            out.fileNames.emplace_back(fileName);
    });
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keyUsed[k]) used[origin[k]] = true;

    if (secondPass && remaining > 0) {
        // The loose form of every line left leads to its positions (indices into keys).
        std::unordered_map<std::string, Positions> byForm;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keyUsed[k]) continue;
            std::string form = LooseForm(keys[k].substr(0, kShortStringMax));
            if (form.empty()) continue;
            const auto [it, neuve] = byForm.try_emplace(std::move(form));
            it->second.Ajouter(k, neuve);
        }
        // The same walk as the first pass (by blocks, on several threads for a large
        // file), looking the clips up by their loose form; the clips the first pass found
        // are passed over.
        auto trouveForme = [&byForm](std::string_view description) -> Positions* {
            thread_local std::string form, work;
            LooseForm(description, form, work);
            const auto it = byForm.find(form);
            return it == byForm.end() ? nullptr : &it->second;
        };
        std::size_t left = remaining, t = 0;
        if (!byForm.empty())
            candidates(trouveForme, [&](std::size_t s, std::string_view fileName, Positions& p) {
                while (t < found.size() && found[t] < s) ++t;
                if (t < found.size() && found[t] == s) return;
                if (left == 0 || p.next == p.Count()) return;
                const std::size_t k = p.At(p.next++);
                used[origin[k]] = true;
                --left;
                out.approximate.push_back(
                    {std::string(cleaned[origin[k]]), std::string(fileName), decrire(s)});
            });
    }
    for (std::size_t i = 0; i < cleaned.size(); ++i)
        if (!used[i]) out.remainingLines.emplace_back(cleaned[i]);
    return out;
}

}  // namespace

GeneratedList GenerateList(const ListeSons& clips, const std::vector<std::string>& linesUtf8,
                           bool secondPass) {
    HelperThread alone(false);
    auto walk = [&](auto visit) {
        for (std::size_t s = 0; s < clips.size(); ++s)
            visit(s, clips[s].Fichier, clips[s].Description);
    };
    const std::vector<std::string_view> lines(linesUtf8.begin(), linesUtf8.end());
    auto decrire = [&](std::size_t s) { return clips[s].Description; };
    return GenerateListOn(CandidatesOf(walk), decrire, lines, secondPass, alone);
}

namespace {

// Below this many records, the sound file is walked by one thread.
constexpr std::int32_t kWalkWithSeveral = 8192;
// The most helper threads of a walk.
constexpr std::size_t kHelpers = 7;

// A record's file name and its description without italic tags (`withoutTags` holds it
// when the description had a tag to take away).
std::pair<std::string_view, std::string_view> Fields(const std::uint8_t* raw,
                                                     std::string& withoutTags) {
    const std::string_view fileName(reinterpret_cast<const char*>(raw + 5), raw[4]);
    std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
    // Only a description with a tag is copied.
    if (description.find('<') != std::string_view::npos) {
        withoutTags = WithoutItalicTags(description);
        description = withoutTags;
    }
    return {fileName, description};
}

}  // namespace

GeneratedList GenerateList(CSonFile& sonFile, const std::vector<std::string>& linesUtf8,
                           bool secondPass) {
    const std::vector<std::string_view> lines(linesUtf8.begin(), linesUtf8.end());
    return GenerateList(sonFile, std::span<const std::string_view>(lines), secondPass);
}

GeneratedList GenerateList(CSonFile& sonFile, std::span<const std::string_view> linesUtf8,
                           bool secondPass) {
    // The lines, their index and the names found are many small blocks: a heap in huge
    // pages spares the thousands of page faults of their first touch (once per process).
    static std::once_flag hugeHeap;
    std::call_once(hugeHeap, [] { BackHeapWithHugePages(std::size_t{32} << 20); });
    auto walk = [&](auto visit) {
        std::string withoutTags;
        sonFile.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
            const auto [fileName, description] = Fields(raw, withoutTags);
            visit(static_cast<std::size_t>(index), fileName, description);
        });
    };
    // A large file is walked by blocks, by this thread and helpers at once, each taking the
    // next block left and keeping the clips whose description is a line's; the clips kept
    // then take their lines in file order, as one walk would. The helpers are started
    // first: they clean the lines meanwhile.
    const std::int32_t n = std::max(sonFile.Count(), 0);
    HelperThread team(n >= kWalkWithSeveral, kHelpers);
    auto candidates = [&](auto find, auto take) {
        if (!team.Started()) {
            CandidatesOf(walk)(find, take);
            return;
        }
        // A walker's clips kept, in file order (each walker takes blocks further on), their
        // file names side by side in `names`.
        struct Candidate {
            std::size_t index;
            std::size_t name, length;  // the file name in the walker's `names`
            Positions* positions;
        };
        struct Walk {
            std::vector<Candidate> candidates;
            std::string names;
        };
        constexpr std::int32_t perBlock = CSonFile::kBlockRecords / 4;
        const std::int32_t nBlocks = (n + perBlock - 1) / perBlock;
        std::vector<Walk> walks(team.Helpers() + 1);
        std::atomic<std::int32_t> suivant{0};
        // Each walker's block is mapped on its own, in small pages: the walkers fault their
        // pages at once, each under the lock of its own page table, rather than all waiting
        // for one huge page or one table.
        team.Share(walks.size(), [&](std::size_t w) {
            std::vector<std::uint8_t, BigAllocator<std::uint8_t, false>> block(
                std::size_t{perBlock} * TSonRec::kSize);
            std::string withoutTags;
            Walk& here = walks[w];
            auto visit = [&](std::int32_t index, const std::uint8_t* raw) {
                const auto [fileName, description] = Fields(raw, withoutTags);
                if (Positions* p = find(description)) {
                    here.candidates.push_back(
                        {static_cast<std::size_t>(index), here.names.size(), fileName.size(), p});
                    here.names.append(fileName);
                }
            };
            for (std::int32_t b; (b = suivant.fetch_add(1, std::memory_order_relaxed)) < nBlocks;)
                sonFile.ForEachRecordRawIn(b * perBlock, std::min(n, (b + 1) * perBlock), visit,
                                           std::span<std::uint8_t>(block));
        });
        // The walkers' clips merged in file order.
        std::vector<std::size_t> following(walks.size(), 0);
        for (;;) {
            const std::size_t none = walks.size();
            std::size_t w = none;
            for (std::size_t m = 0; m < walks.size(); ++m)
                if (following[m] < walks[m].candidates.size() &&
                    (w == none || walks[m].candidates[following[m]].index <
                                      walks[w].candidates[following[w]].index))
                    w = m;
            if (w == none) break;
            const Candidate& c = walks[w].candidates[following[w]++];
            take(c.index, std::string_view(walks[w].names).substr(c.name, c.length), *c.positions);
        }
        // The cursor ends on the last record, as after a walk from the first.
        if (sonFile.Count() > 0)
            sonFile.Last();
        else
            sonFile.First();
    };
    // The description of one clip (without italic tags), read alone.
    auto decrire = [&](std::size_t s) {
        std::string description;
        const auto index = static_cast<std::int32_t>(s);
        sonFile.ForEachRecordRawIn(index, index + 1, [&](std::int32_t, const std::uint8_t* raw) {
            std::string withoutTags;
            description = std::string(Fields(raw, withoutTags).second);
        });
        return description;
    };
    return GenerateListOn(candidates, decrire, linesUtf8, secondPass, team);
}

}  // namespace zib
