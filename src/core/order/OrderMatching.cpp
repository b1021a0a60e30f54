#include "core/order/OrderMatching.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/Fold.h"
#include "core/text/ShortString.h"

namespace zib {

ListeSons ConstruireListeSons(CSonFile& sonFile) {
    ListeSons liste;
    const std::int32_t count = sonFile.Count();
    if (count > 0) liste.reserve(static_cast<std::size_t>(count));
    sonFile.First();
    TSonRec rec;
    for (std::int32_t i = 0; i < count; ++i) {
        sonFile.GetRecord(rec);
        liste.push_back({rec.Fichier, SansBalisesItaliques(rec.Description)});
        sonFile.Next();
    }
    return liste;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::vector<std::string> NettoyerLignes(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        std::string t = Trim(line);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

Appariement Apparier(const ListeSons& sons, const std::vector<std::string>& lignes) {
    // Each distinct line text leads to the positions where it stands, ascending; `next`
    // is the first position not used yet. A clip takes the first unused position of its
    // description, which is the first remaining equal line of the box.
    struct Positions {
        std::vector<std::size_t> at;
        std::size_t next = 0;
    };
    std::unordered_map<std::string_view, Positions> byText;
    byText.reserve(lignes.size());
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        std::string_view key(lignes[i]);
        byText[key.substr(0, kShortStringMax)].at.push_back(i);
    }

    Appariement result;
    std::vector<bool> used(lignes.size(), false);
    std::size_t remaining = lignes.size();
    for (std::size_t s = 0; s < sons.size() && remaining > 0; ++s) {
        auto it = byText.find(sons[s].Description);
        if (it == byText.end()) continue;
        Positions& p = it->second;
        if (p.next == p.at.size()) continue;
        used[p.at[p.next++]] = true;
        --remaining;
        result.sonsTrouves.push_back(s);
    }
    result.lignesRestantes.reserve(remaining);
    for (std::size_t i = 0; i < lignes.size(); ++i)
        if (!used[i]) result.lignesRestantes.push_back(i);
    return result;
}

namespace {

// A sieve in front of the table of line texts: most clips' descriptions are in no line,
// and one bit, indexed by a hash of the text's length and of its first and last eight
// bytes, turns most of them away before the table's own hash and lookup.
class Crible {
public:
    void Ajouter(std::string_view texte) {
        const std::size_t i = Indice(texte);
        bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    bool PeutContenir(std::string_view texte) const {
        const std::size_t i = Indice(texte);
        return (bits_[i / 64] >> (i % 64)) & 1u;
    }

private:
    static constexpr unsigned kLog = 18;  // 2^18 bits: 32 KB
    static std::uint64_t Mot(const char* p, std::size_t n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n < 8 ? n : 8);
        return w;
    }
    static std::size_t Indice(std::string_view t) {
        const std::size_t n = t.size();
        std::uint64_t h = Mot(t.data(), n) * 0x9E3779B97F4A7C15u;
        h ^= (n > 8 ? Mot(t.data() + n - 8, 8) : 0) * 0xC2B2AE3D27D4EB4Fu;
        h ^= (h >> 31) ^ (n * 0x165667B19E3779F9u);
        h *= 0xBF58476D1CE4E5B9u;
        return static_cast<std::size_t>(h >> (64 - kLog));
    }
    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>((std::size_t{1} << kLog) / 64);
};

// The matching over clips that `walk(visit)` hands over in list order, as
// visit(index, fichier, description without italic tags); a second pass walks again.
template <class Walk>
ListeGeneree GenererListeSur(Walk walk, const std::vector<std::string>& lignesUtf8,
                             bool secondePasse) {
    const std::vector<std::string> cleaned = NettoyerLignes(lignesUtf8);

    // Only the lines that Windows-1252 can hold take part; `origin` maps them back.
    std::vector<std::string> keys;
    std::vector<std::size_t> origin;
    std::vector<bool> used(cleaned.size(), false);
    keys.reserve(cleaned.size());
    origin.reserve(cleaned.size());
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        Result<std::string> key = Utf8ToCp1252(cleaned[i]);
        if (!key) continue;
        keys.push_back(std::move(key).value());
        origin.push_back(i);
    }

    // Each distinct line text leads to the positions where it stands, ascending; `next`
    // is the first position not used yet. A clip takes the first unused position of its
    // description, which is the first remaining equal line of the box.
    struct Positions {
        std::vector<std::size_t> at;
        std::size_t next = 0;
    };
    std::unordered_map<std::string_view, Positions> byText;
    byText.reserve(keys.size());
    Crible crible;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string_view texte = std::string_view(keys[k]).substr(0, kShortStringMax);
        byText[texte].at.push_back(k);
        crible.Ajouter(texte);
    }

    ListeGeneree out;
    std::vector<std::size_t> trouves;  // the clips that took a line, ascending
    std::vector<bool> keyUsed(keys.size(), false);
    std::size_t remaining = keys.size();
    walk([&](std::size_t s, std::string_view fichier, std::string_view description) {
        if (remaining == 0 || !crible.PeutContenir(description)) return;
        auto it = byText.find(description);
        if (it == byText.end()) return;
        Positions& p = it->second;
        if (p.next == p.at.size()) return;
        keyUsed[p.at[p.next++]] = true;
        --remaining;
        trouves.push_back(s);
        if (Status st = VerifierFichier(fichier); !st)
            out.ecartes.push_back("« " + TexteVisible(fichier) + " » : " + st.message());
        else
            out.fichiers.emplace_back(fichier);
    });
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keyUsed[k]) used[origin[k]] = true;

    if (secondePasse && remaining > 0) {
        // The loose form of every line left leads to its positions (indices into keys).
        std::unordered_map<std::string, Positions> byForm;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keyUsed[k]) continue;
            std::string form = FormeApprochee(std::string_view(keys[k]).substr(0, kShortStringMax));
            if (!form.empty()) byForm[std::move(form)].at.push_back(k);
        }
        std::size_t left = remaining, t = 0;
        if (!byForm.empty())
            walk([&](std::size_t s, std::string_view fichier, std::string_view description) {
                if (t < trouves.size() && trouves[t] == s) {
                    ++t;
                    return;
                }
                if (left == 0) return;
                auto it = byForm.find(FormeApprochee(description));
                if (it == byForm.end() || it->second.next == it->second.at.size()) return;
                const std::size_t k = it->second.at[it->second.next++];
                used[origin[k]] = true;
                --left;
                out.aPeuPres.push_back(
                    {cleaned[origin[k]], std::string(fichier), std::string(description)});
            });
    }
    for (std::size_t i = 0; i < cleaned.size(); ++i)
        if (!used[i]) out.lignesRestantes.push_back(cleaned[i]);
    return out;
}

}  // namespace

ListeGeneree GenererListe(const ListeSons& sons, const std::vector<std::string>& lignesUtf8,
                          bool secondePasse) {
    return GenererListeSur(
        [&](auto visit) {
            for (std::size_t s = 0; s < sons.size(); ++s)
                visit(s, sons[s].Fichier, sons[s].Description);
        },
        lignesUtf8, secondePasse);
}

ListeGeneree GenererListe(CSonFile& sonFile, const std::vector<std::string>& lignesUtf8,
                          bool secondePasse) {
    std::string sansBalises;
    return GenererListeSur(
        [&](auto visit) {
            sonFile.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
                const std::string_view fichier(reinterpret_cast<const char*>(raw + 5), raw[4]);
                std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
                // Only a description with a tag is copied.
                if (description.find('<') != std::string_view::npos) {
                    sansBalises = SansBalisesItaliques(description);
                    description = sansBalises;
                }
                visit(static_cast<std::size_t>(index), fichier, description);
            });
        },
        lignesUtf8, secondePasse);
}

}  // namespace zib
