#include "core/generation/GenerationRun.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "core/catalogue/Rules.h"
#include "core/settings/SiteConfig.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "core/util/BlockDealer.h"

namespace zib {

std::string GenerationResult::MessageFichiers() const {
    if (failures.empty()) return "Génération terminée";
    std::string text = failures.size() == 1
                           ? "Génération terminée, mais ce fichier n'a pas pu être écrit :"
                           : "Génération terminée, mais ces " + std::to_string(failures.size()) +
                                 " fichiers n'ont pas pu être écrits :";
    for (const GenerationFailure& f : failures) text += "\n" + f.path + " : " + f.reason;
    return text;
}

std::string GenerationResult::ExampleAddressesNotice() const {
    if (exampleAddresses.empty()) return {};
    std::string text = "\nAttention : les pages montrent encore des adresses d'exemple (";
    for (std::size_t i = 0; i < exampleAddresses.size(); ++i)
        text += (i ? ", " : "") + exampleAddresses[i];
    return text +
           "). Indiquez les vôtres dans « Réglages du site » ou avec « zibulons site --set ».";
}

std::string GenerationResult::Message(std::size_t maxMissing) const {
    if (outcome != Outcome::Completed) return error;
    std::string text = MessageFichiers();
    if (!problems.empty()) {
        text += problems.size() == 1 ? "\nCet élément du catalogue a été écarté :"
                                     : "\nCes " + std::to_string(problems.size()) +
                                           " éléments du catalogue ont été écartés :";
        for (const std::string& p : problems) text += "\n" + p;
    }
    if (!missingFiles.empty()) {
        text += missingFiles.size() == 1
                    ? "\n\nAttention, ce fichier cité par les pages manque au site :"
                    : "\n\nAttention, ces " + std::to_string(missingFiles.size()) +
                          " fichiers cités par les pages manquent au site :";
        const std::size_t shown = std::min(missingFiles.size(), maxMissing);
        for (std::size_t k = 0; k < shown; ++k)
            text += "\n" + missingFiles[k].target + " (cité par " + missingFiles[k].page + ")";
        if (shown < missingFiles.size())
            text += "\net " + std::to_string(missingFiles.size() - shown) + " autres";
    }
    return text + ExampleAddressesNotice();
}

GenerationRun::GenerationRun(Catalogue& catalogue, RegionalSettings regional, SiteSettings site,
                             Progress progress)
    : catalogue_(catalogue),
      regional_(std::move(regional)),
      site_(std::move(site)),
      progress_(std::move(progress)) {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
}

GenerationRun::~GenerationRun() { FermerRelectures(); }

void GenerationRun::Status(const std::string& utf8Text) const {
    if (progress_) progress_(utf8Text);
}

std::string GenerationRun::PageText(std::string text) {
    if (IsAscii(text)) return text;
    return Cp1252(text);
}

GenerationResult GenerationRun::Run(std::string_view dateText) {
    GenerationResult result;
    result.dateText = std::string(dateText);

    // The publication date comes first: a text that is not a date stops the run before
    // anything is read or written.
    if (Trim(dateText).empty()) {
        result.dateText = FormatShortDate(Today(), regional_);
        result.dateTextFilled = true;
    }
    const std::optional<TDateTime> limite = StrToDateTime(result.dateText, regional_);
    if (!limite) {
        result.outcome = GenerationResult::Outcome::BadDate;
        result.error = DateConversionError(result.dateText);
        return result;
    }

    // A catalogue that could not be read would give an empty site over the real one.
    if (!catalogue_.IsOpen() || !catalogue_.AuteurFile || !catalogue_.PageFile ||
        catalogue_.SonFile->Count() < 0 || catalogue_.AuteurFile->Count() < 0 ||
        catalogue_.PageFile->Count() < 0) {
        result.outcome = GenerationResult::Outcome::CatalogueUnavailable;
        for (const std::string& line : catalogue_.OpenErrors())
            result.error += (result.error.empty() ? "" : "\n") + line;
        if (result.error.empty()) result.error = "Le catalogue n'est pas ouvert.";
        return result;
    }
    // Authors beyond the per-author tables would have no first and last dates.
    if (catalogue_.AuteurFile->Count() > MaxAuteurs) {
        result.outcome = GenerationResult::Outcome::TooManyAuthors;
        result.error = "Constantes mal dimensionnées";
        return result;
    }

    // One generation at a time per HTML folder: two at once would leave a mix of two
    // catalogues. The lock file can be missing only where nothing can be written either
    // (no folder, no rights); then every file fails on its own and is listed.
    FolderLock lock(catalogue_.folders.BaseHTML);
    if (lock.state() == FolderLock::State::Busy) {
        result.outcome = GenerationResult::Outcome::FolderBusy;
        result.error = "Une autre génération écrit déjà dans le dossier « " +
                       Cp1252ToUtf8(catalogue_.folders.BaseHTML) +
                       " » : rien n'a été écrit. Attendez qu'elle se termine, puis relancez la "
                       "génération.";
        return result;
    }
    if (lock.state() == FolderLock::State::Held)
        RemoveLeftoverTemporaries(catalogue_.folders.BaseHTML);
    // Declared after the lock: every old copy is gone before the folder is let go.
    OldCopyRemover anciens;
    anciens_ = &anciens;

    DateLimite = *limite;
    DateDuJour = Today();
    failures_.clear();
    problems_.clear();
    sonsEcartes_.clear();
    pagesEcrites_.clear();
    liens_.Clear();

    Status("Recherche des premiers et derniers sons pour chaque auteur");
    LireAuteursEtPages();
    LireSons();
    ChoisirPages();
    Status("Sélection des sons à publier en fonction de l'espace disque");
    TrierListes();
    SelectionnerSons();

    // The macro file, every page's two files, the news and archive pages and the upload
    // script are written at once (EcrireEnsemble); the index goes after them, as it shows
    // their sizes and the current pages' totals. The script takes its name last, after
    // the pages it uploads.
    Status("Génération du fichier macro NcFtp");
    Status("Génération des nouveautés");
    Status("Génération des vieilleries");
    ScriptEnvoi script;
    std::vector<GenerationFailure> echecsMacros;
    EcrireEnsemble(script, echecsMacros);
    GenererIndex();
    // The old pages were kept open for the archive page until now.
    decltype(blocsAnciens_)().swap(blocsAnciens_);
    FermerRelectures();
    GenererFichiersDeDepart();
    // The macro file was the first file tried.
    failures_.insert(failures_.begin(), echecsMacros.begin(), echecsMacros.end());
    VerifierLiens(result);
    // Last: the script uploads what the pages above list.
    FinirScriptEnvoi(script, result);

    Vider();
    anciens_ = nullptr;
    result.failures = failures_;
    result.exampleAddresses = ExampleAddresses(site_);
    result.problems = problems_;
    return result;
}

void GenerationRun::EcrireEnsemble(ScriptEnvoi& script,
                                   std::vector<GenerationFailure>& echecsMacros) {
    // Each file is a part of one share among the run's threads, each part with a writer of
    // its own (failures, links, counts), gathered afterwards in the order one thread would
    // have written the files: every list, count and report is the same as theirs. The
    // parts start in this order: the old pages; the archive page, which reads their blocks
    // back and waits for the last of them; the news page, the upload script and the macro
    // file, the longest; and the current pages.
    std::vector<std::int32_t> pages;
    for (std::size_t j = 0; j < Pages.size(); ++j)
        if (PageEcrite(j)) pages.push_back(static_cast<std::int32_t>(j));
    const std::size_t nPages = pages.size();
    const std::size_t partVieilleries = nPages, partNouveautes = nPages + 1,
                      partScript = nPages + 2, partMacros = nPages + 3, partCourants = nPages + 4;
    struct Part {
        std::vector<GenerationFailure> echecs;
        LinkScanner liens;
        Redaction r;
        std::vector<double> durees;  // a current page's real durations, in order
    };
    std::vector<Part> parts(partCourants + nPages);
    blocsAnciens_.assign(MaxAuteurs, {});
    relectures_.assign(Pages.size(), -1);
    std::atomic<std::size_t> vieillesFaites{0};

    // The output buffers, one per thread at work rather than per file: a new one is fresh
    // memory, which costs a page fault per 4 KiB and the kernel's zeroing.
    std::mutex garde;
    std::vector<TextBuffer> tampons;
    tampons.push_back(std::move(tampon_));
    auto emprunter = [&] {
        std::lock_guard lock(garde);
        if (tampons.empty()) return TextBuffer();
        TextBuffer t = std::move(tampons.back());
        tampons.pop_back();
        return t;
    };
    auto rendre = [&](TextBuffer t) {
        std::lock_guard lock(garde);
        tampons.push_back(std::move(t));
    };

    HelperThread seul(false);
    HelperThread& equipe = equipe_ ? *equipe_ : seul;
    equipe.ShareInOrder(parts.size(), [&](std::size_t k) {
        Part& part = parts[k];
        if (k == partScript) {
            script.tampon = emprunter();
            PreparerScriptEnvoi(script);  // keeps its buffer until it takes its name
            return;
        }
        TextBuffer tampon = emprunter();
        part.r.tampon = &tampon;
        part.r.echecs = &part.echecs;
        part.r.liens = &part.liens;
        if (k < nPages) {
            // Counted even if it throws: the archive page waits for every old page.
            struct Fait {
                std::atomic<std::size_t>& faites;
                ~Fait() {
                    faites.fetch_add(1, std::memory_order_release);
                    faites.notify_all();
                }
            } fait{vieillesFaites};
            EcrirePage(part.r, pages[k], Pages[static_cast<std::size_t>(pages[k])], true);
        } else if (k == partVieilleries) {
            for (std::size_t n; (n = vieillesFaites.load(std::memory_order_acquire)) < nPages;)
                vieillesFaites.wait(n, std::memory_order_acquire);
            EcrireVieilleries(part.r);
        } else if (k == partNouveautes) {
            EcrireNouveautes(part.r);
        } else if (k == partMacros) {
            EcrireMacros(part.r);
        } else {
            const std::int32_t j = pages[k - partCourants];
            part.r.durees = &part.durees;
            EcrirePage(part.r, j, Pages[static_cast<std::size_t>(j)], false);
        }
        rendre(std::move(tampon));
    });
    tampon_ = emprunter();

    // The index's totals are those of the current pages, added up in the order one thread
    // would have (the real durations are not whole numbers).
    NombreSons = 0;
    TailleTotale = 0;
    NombreSonsReels = 0;
    TailleSonsReels = 0;
    DureeSonsReels = 0.0;
    for (std::size_t k = partCourants; k < parts.size(); ++k) {
        const Redaction& r = parts[k].r;
        NombreSons += r.nombre;
        TailleTotale += r.taille;
        NombreSonsReels += r.nombreReels;
        TailleSonsReels += r.tailleReels;
        for (const double duree : parts[k].durees) DureeSonsReels += duree;
    }
    // The macro file's failures come first (the caller puts them there); then those of the
    // old pages, the current pages, the news and archive pages, as one thread wrote them.
    echecsMacros = std::move(parts[partMacros].echecs);
    std::vector<std::size_t> ordre;
    for (std::size_t k = 0; k < nPages; ++k) ordre.push_back(k);
    for (std::size_t k = partCourants; k < parts.size(); ++k) ordre.push_back(k);
    ordre.push_back(partNouveautes);
    ordre.push_back(partVieilleries);
    for (const std::size_t k : ordre) {
        failures_.insert(failures_.end(), parts[k].echecs.begin(), parts[k].echecs.end());
        liens_.Merge(parts[k].liens);
    }
}

void GenerationRun::LireAuteursEtPages() {
    Auteurs.clear();
    CAuteurFile& auteurs = *catalogue_.AuteurFile;
    auteurs.First();
    for (std::int32_t i = 0; i < auteurs.Count(); ++i) {
        Auteurs.push_back(auteurs.Buffer());
        // Shown as it is: only reported.
        if (zib::Status st = VerifierAuteur(Auteurs.back()); !st)
            problems_.push_back("Auteur n° " + std::to_string(i + 1) + " (« " +
                                TexteVisible(Auteurs.back().Description) + " ») : " + st.message());
        auteurs.Next();
    }
    Pages.clear();
    CPageFile& pages = *catalogue_.PageFile;
    pages.First();
    for (std::int32_t j = 0; j < pages.Count(); ++j) {
        Pages.push_back(pages.Buffer());
        pages.Next();
    }
}

std::uint32_t GenerationRun::AjouterSon(const TSonRec& son) {
    return Ajouter(son.Auteur, son.Fichier, son.Description, son.DateAjout, son.Taille);
}

std::uint32_t GenerationRun::Ajouter(std::int32_t auteur, std::string_view fichier,
                                     std::string_view description, TDateTime date,
                                     std::int32_t taille) {
    return AjouterA(sons_, textes_, fichiers_, auteur, fichier, description, date, taille);
}

std::uint32_t GenerationRun::AjouterA(Entrees& sons, Textes& textes, Textes& fichiers,
                                      std::int32_t auteur, std::string_view fichier,
                                      std::string_view description, TDateTime date,
                                      std::int32_t taille) {
    SonEntry e;
    // A date that is not a number would break the ordering of the lists.
    e.DateAjout = std::isfinite(date) ? date : 0.0;
    e.Auteur = auteur;
    e.Taille = taille;
    e.rang = static_cast<std::uint32_t>(sons.size());
    fichier = fichier.substr(0, kShortStringMax);
    description = description.substr(0, kShortStringMax);
    e.longFichier = static_cast<std::uint8_t>(fichier.size());
    e.longDescription = static_cast<std::uint8_t>(description.size());
    e.descriptionAscii = IsAscii(description);
    // Within the reserved room: no copy of what is already there, no filling.
    e.fichier = fichiers.size() + 1;
    fichiers.resize(e.fichier + fichier.size());
    fichiers[e.fichier - 1] = static_cast<char>(e.longFichier);
    std::memcpy(fichiers.data() + e.fichier, fichier.data(), fichier.size());
    e.texte = textes.size();
    textes.resize(e.texte + description.size());
    std::memcpy(textes.data() + e.texte, description.data(), description.size());
    sons.push_back(e);
    return static_cast<std::uint32_t>(sons.size() - 1);
}

namespace {

// Room for `n` clips: for the longest texts when the address space allows (only the part
// written to is ever taken from memory), else the texts grow as they come.
void Reserver(GenerationRun::Entrees& sons, std::vector<char, BigAllocator<char>>& textes,
              std::vector<char, BigAllocator<char>>& fichiers, std::size_t n) {
    sons.reserve(n);
    try {
        textes.reserve(n * kShortStringMax);
        fichiers.reserve(n * (kShortStringMax + 1));
    } catch (const std::bad_alloc&) {
        textes.reserve(n * 48);
        fichiers.reserve(n * 16);
    }
}

// Below this many clips, Sons.db is read by one thread.
constexpr std::int32_t kLectureADeux = 8192;

}  // namespace

void GenerationRun::LireSons() {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
    sons_.clear();
    textes_.clear();
    fichiers_.clear();
    sons2_.clear();
    textes2_.clear();
    fichiers2_.clear();
    blocs2_.clear();
    TousLesSons.clear();
    SonsParAuteur.fill({});

    CSonFile& file = *catalogue_.SonFile;
    const std::int32_t n = std::max(file.Count(), 0);
    Reserver(sons_, textes_, fichiers_, static_cast<std::size_t>(n));

    // What one reader keeps of the records it walks: its entries and texts, the clips it
    // leaves out, and every author's first and last dates among its clips.
    struct Lecture {
        Entrees* sons;
        Textes* textes;
        Textes* fichiers;
        std::vector<std::string> ecartes;
        std::array<TDateTime, kMaxAuteurs> premier, dernier;
    };
    auto lecteur = [&](Lecture& lu) {
        lu.premier.fill(DateMax);
        lu.dernier.fill(DateMin);
        return [&lu](std::int32_t index, const CSonFile::SonFields& son) {
            // Sons.db may come from elsewhere: a clip whose record breaks the rules is left
            // out of everything (pages, macro file, upload script) and reported by name.
            const zib::Status st =
                VerifierSon(son.Fichier, son.Description, son.DateAjout, son.Taille);
            if (!st) {
                lu.ecartes.push_back("Son n° " + std::to_string(std::int64_t{index} + 1) + " (« " +
                                     TexteVisible(son.Fichier) + " ») : " + st.message());
                return;
            }
            const SonEntry& e =
                (*lu.sons)[AjouterA(*lu.sons, *lu.textes, *lu.fichiers, son.Auteur, son.Fichier,
                                    son.Description, son.DateAjout, son.Taille)];
            // A clip without an author slot is on no page; it still takes part in the disk
            // selection and gets its removal line.
            if (e.Auteur >= 0 && e.Auteur < MaxAuteurs) {
                if (e.DateAjout >= lu.dernier[e.Auteur]) lu.dernier[e.Auteur] = e.DateAjout;
                if (e.DateAjout <= lu.premier[e.Auteur]) lu.premier[e.Auteur] = e.DateAjout;
            }
        };
    };
    Lecture premiere{&sons_, &textes_, &fichiers_, {}, {}, {}};

    // A large file is read by blocks from both ends at once: this thread takes the blocks
    // from the first on, the helper thread from the last one back into arrays of its own,
    // each the next block left, until the two meet. Where one processor is slower than the
    // other (on a shared machine it often is), the faster reads more instead of waiting.
    // The helper's arrays stay where they were read: the ordering takes them in the order
    // of the file (see TrierListes), and the entries, texts and reports come out as one
    // reader, record after record, would give them. The helper thread stays for the
    // ordering.
    Entrees sons2;
    Textes textes2, fichiers2;
    std::vector<std::size_t> blocs2;
    Lecture seconde{&sons2, &textes2, &fichiers2, {}, {}, {}};
    std::unique_ptr<HelperThread> pretee = std::move(equipe_);  // lent by the caller
    if (n >= kLectureADeux) {
        equipe_ = pretee ? std::move(pretee) : std::make_unique<HelperThread>(true, AidesMax);
        constexpr std::int32_t parBloc = CSonFile::kBlockRecords;
        BlockDealer blocs((n + parBloc - 1) / parBloc);
        std::vector<std::size_t> ecartes2;  // where each block's reports begin, as blocs2
        equipe_->Share(2, [&](std::size_t part) {
            const bool depuisLaFin = part == 1;
            Lecture& lu = depuisLaFin ? seconde : premiere;
            if (depuisLaFin) Reserver(sons2, textes2, fichiers2, static_cast<std::size_t>(n));
            auto visite = lecteur(lu);
            CSonFile::Block bloc = CSonFile::MakeBlock(parBloc);
            for (std::int32_t b; (b = blocs.Take(depuisLaFin)) >= 0;) {
                if (depuisLaFin) {
                    blocs2.push_back(sons2.size());
                    ecartes2.push_back(seconde.ecartes.size());
                }
                const std::int32_t fin = static_cast<std::int32_t>(
                    std::min<std::int64_t>(n, std::int64_t{b + 1} * parBloc));
                file.ForEachSonIn(b * parBloc, fin, visite, bloc);
            }
        });
        // The cursor ends on the last record, as after a walk from the first.
        file.Last();
        sons2_.swap(sons2);
        textes2_.swap(textes2);
        fichiers2_.swap(fichiers2);
        blocs2_.swap(blocs2);
        for (std::size_t a = 0; a < kMaxAuteurs; ++a) {
            premiere.premier[a] = std::min(premiere.premier[a], seconde.premier[a]);
            premiere.dernier[a] = std::max(premiere.dernier[a], seconde.dernier[a]);
        }
        // The reports of the blocks read from the end, in the order of the file.
        for (std::size_t k = ecartes2.size(); k-- > 0;) {
            const std::size_t fin =
                k + 1 < ecartes2.size() ? ecartes2[k + 1] : seconde.ecartes.size();
            for (std::size_t r = ecartes2[k]; r < fin; ++r)
                premiere.ecartes.push_back(std::move(seconde.ecartes[r]));
        }
    } else {
        // The records straight from the file's blocks, sizes filled as the sound file
        // fills them; the cursor ends on the last record, as after a walk from the first.
        file.ForEachSon(lecteur(premiere));
    }
    DatePremier = premiere.premier;
    DateDernier = premiere.dernier;
    for (std::string& ecarte : premiere.ecartes) {
        sonsEcartes_.push_back(ecarte);
        problems_.push_back(std::move(ecarte));
    }
}

void GenerationRun::ChoisirPages() {
    // The files of the run itself come first; then each page, in Pages.db order, takes its
    // two names unless they are taken: the first page keeps a name, the later ones are
    // reported.
    std::map<std::string, std::string> pris = {
        {"index.html", "l'index du site"},
        {"nouveautes.html", "la page des nouveautés"},
        {"vieilleries.html", "la page des vieilleries"},
    };
    pagesEcrites_.assign(Pages.size(), false);
    for (std::size_t j = 0; j < Pages.size(); ++j) {
        const TPageRec& page = Pages[j];
        const std::string quelle =
            "Page n° " + std::to_string(j + 1) + " (« " + TexteVisible(page.Emplacement) + " »)";
        if (zib::Status st = VerifierEmplacement(page.Emplacement); !st) {
            problems_.push_back(quelle + " : " + st.message() +
                                " Ses fichiers ne sont pas écrits.");
            continue;
        }
        if (zib::Status st = VerifierTexte(page.Titre, "Titre"); !st)
            problems_.push_back(quelle + " : " + st.message());  // shown as it is
        const std::string courant = page.Emplacement + ".html";
        const std::string vieux = page.Emplacement + "-old.html";
        auto deja = pris.find(courant);
        if (deja == pris.end()) deja = pris.find(vieux);
        if (deja != pris.end()) {
            problems_.push_back(quelle + " : le fichier « " + Cp1252ToUtf8(deja->first) +
                                " » est déjà celui de " + deja->second +
                                ". Ses fichiers ne sont pas écrits.");
            continue;
        }
        const std::string proprietaire =
            "la page n° " + std::to_string(j + 1) + " (« " + TexteVisible(page.Emplacement) + " »)";
        pris.emplace(courant, proprietaire);
        pris.emplace(vieux, proprietaire);
        pagesEcrites_[j] = true;
    }
}

namespace {

// A clip's place in the list of all clips: a key that orders as the dates do, newest
// first, and the clip's index in the entries.
struct Cle {
    std::uint64_t cle;
    std::uint32_t indice;
    std::uint8_t groupe;  // the author's slot, or the slot of the clips without one
    std::uint8_t longFichier;
    std::uint8_t longDescription;
};

// The key of a date: as unsigned integers, a newer date gives a smaller key and equal
// dates the same key (0 and -0 included).
std::uint64_t CleDeDate(TDateTime date) {
    const double d = date + 0.0;  // -0 becomes 0
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr std::uint64_t signe = std::uint64_t{1} << 63;
    const std::uint64_t croissant = (bits & signe) ? ~bits : bits | signe;
    return ~croissant;
}

// Sorts the keys by increasing `cle`, keeping the order of equal keys: a radix sort on
// 11-bit digits, from the lowest, skipping the digits that every key shares. Each pass is
// shared by halves of the array with `equipe`: in each bucket the keys of the first half go
// before those of the second, so the order of equal keys is kept. Returns the array that
// holds the result (`a` or `brouillon`).
Cle* TrierCles(Cle* a, Cle* brouillon, std::size_t n, HelperThread& equipe) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kSeaux = std::size_t{1} << kBits;
    constexpr unsigned kPasses = (64 + kBits - 1) / kBits;
    using Seaux = std::array<std::uint32_t, kSeaux>;
    auto chiffre = [](std::uint64_t cle, unsigned passe) {
        return static_cast<std::size_t>((cle >> (passe * kBits)) & (kSeaux - 1));
    };
    if (n == 0) return a;
    const std::size_t milieu = n / 2;
    const std::size_t debut[2] = {0, milieu}, fin[2] = {milieu, n};

    // Every digit of every key, counted by halves: the totals tell which passes to skip,
    // and the first pass takes its halves' counts from here.
    std::array<std::vector<Seaux>, 2> compte;
    equipe.Share(2, [&](std::size_t h) {
        compte[h].assign(kPasses, Seaux{});
        for (std::size_t k = debut[h]; k < fin[h]; ++k)
            for (unsigned p = 0; p < kPasses; ++p) ++compte[h][p][chiffre(a[k].cle, p)];
    });
    std::vector<unsigned> passes;
    for (unsigned p = 0; p < kPasses; ++p) {
        const std::size_t d = chiffre(a[0].cle, p);
        if (compte[0][p][d] + compte[1][p][d] != n) passes.push_back(p);
    }

    // The counts of the current pass's digit in each half of the array it reads.
    std::array<Seaux, 2> parMoitie;
    if (!passes.empty()) parMoitie = {compte[0][passes[0]], compte[1][passes[0]]};
    for (std::size_t q = 0; q < passes.size(); ++q) {
        const unsigned p = passes[q];
        std::array<Seaux, 2> place;
        std::uint32_t position = 0;
        for (std::size_t s = 0; s < kSeaux; ++s) {
            place[0][s] = position;
            place[1][s] = position + parMoitie[0][s];
            position += parMoitie[0][s] + parMoitie[1][s];
        }
        // Each part also counts the next pass's digit by the half of the new array each key
        // lands in.
        const bool suite = q + 1 < passes.size();
        const unsigned p2 = suite ? passes[q + 1] : 0;
        std::array<std::array<Seaux, 2>, 2> prochain{};
        equipe.Share(2, [&](std::size_t h) {
            Seaux& ici = place[h];
            std::array<Seaux, 2>& compteSuivant = prochain[h];
            for (std::size_t k = debut[h]; k < fin[h]; ++k) {
                const std::uint32_t at = ici[chiffre(a[k].cle, p)]++;
                brouillon[at] = a[k];
                if (suite) ++compteSuivant[at < milieu ? 0 : 1][chiffre(a[k].cle, p2)];
            }
        });
        std::swap(a, brouillon);
        if (suite)
            for (std::size_t h = 0; h < 2; ++h)
                for (std::size_t s = 0; s < kSeaux; ++s)
                    parMoitie[h][s] = prochain[0][h][s] + prochain[1][h][s];
    }
    return a;
}

}  // namespace

void GenerationRun::TrierListes() {
    // The list of all clips is one stable sort of the entries by date, newest first (equal
    // dates keep their Sons.db order). The entries are then laid out again, author after
    // author (the clips without an author slot last), in the order of that list: each
    // author's clips come out newest first, and every later pass over an author's clips
    // reads memory in order. The descriptions follow their entries; the file names are laid
    // out oldest first for the walks over the clips that are not published.
    constexpr std::size_t kSansAuteur = MaxAuteurs;
    constexpr std::size_t kGroupes = kSansAuteur + 1;
    auto groupe = [](std::int32_t auteur) {
        return auteur >= 0 && auteur < MaxAuteurs ? static_cast<std::size_t>(auteur) : kSansAuteur;
    };
    TousLesSons.clear();
    SonsParAuteur.fill({});
    // The entries in Sons.db order: those read from the start, then those read from the
    // end when the file was read from both ends (see LireSons), block by block from the
    // last one read; each part's texts in its own blocks.
    const std::size_t n1 = sons_.size();
    const std::size_t n = n1 + sons2_.size();
    // `visite(i, entry, its part's descriptions, its part's file names)` for every entry of
    // one part (0 or 1), in Sons.db order; `i` and the entry's rang are its place among all
    // the entries. Each pass below is shared by parts with the reading's helper thread,
    // when the file was read from both ends: the parts write to places of their own.
    auto pourLaMoitie = [&](std::size_t moitie, auto visite) {
        if (moitie == 0) {
            for (std::size_t i = 0; i < n1; ++i)
                visite(i, sons_[i], textes_.data(), fichiers_.data());
            return;
        }
        std::size_t i = n1;
        for (std::size_t b = blocs2_.size(); b-- > 0;) {
            const std::size_t fin = b + 1 < blocs2_.size() ? blocs2_[b + 1] : sons2_.size();
            for (std::size_t k = blocs2_[b]; k < fin; ++k, ++i) {
                SonEntry e = sons2_[k];
                e.rang = static_cast<std::uint32_t>(i);
                visite(i, e, textes2_.data(), fichiers2_.data());
            }
        }
    };
    HelperThread seul(false);
    HelperThread& equipe = equipe_ ? *equipe_ : seul;
    if (n == 0) return;

    // The keys, in Sons.db order (an entry's rang is its place there), and the room each
    // author takes, counted by half.
    struct Compte {
        std::array<std::size_t, kGroupes> clips{}, octets{};
        std::size_t octetsFichiers = 0;
    };
    std::array<Compte, 2> parMoitie;
    std::vector<Cle, BigAllocator<Cle>> cles(n), brouillon(n);
    equipe.Share(2, [&](std::size_t moitie) {
        Compte& compte = parMoitie[moitie];
        pourLaMoitie(moitie, [&](std::size_t i, const SonEntry& e, const char*, const char*) {
            const std::size_t g = groupe(e.Auteur);
            cles[e.rang] = {CleDeDate(e.DateAjout), static_cast<std::uint32_t>(i),
                            static_cast<std::uint8_t>(g), e.longFichier, e.longDescription};
            ++compte.clips[g];
            compte.octets[g] += e.longDescription;
            compte.octetsFichiers += 1 + e.longFichier;
        });
    });
    const Cle* ordre = TrierCles(cles.data(), brouillon.data(), n, equipe);

    // Where each entry and its texts go, from the list in date order: only the keys are
    // read, in order. The list is shared in two at its middle; the second part first counts
    // what the first part takes of each author.
    std::array<std::size_t, kGroupes> debut{}, texteDebut{};
    for (std::size_t g = 1; g < kGroupes; ++g) {
        debut[g] = debut[g - 1] + parMoitie[0].clips[g - 1] + parMoitie[1].clips[g - 1];
        texteDebut[g] = texteDebut[g - 1] + parMoitie[0].octets[g - 1] + parMoitie[1].octets[g - 1];
    }
    const std::size_t octetsTextes = texteDebut[kSansAuteur] + parMoitie[0].octets[kSansAuteur] +
                                     parMoitie[1].octets[kSansAuteur];
    const std::size_t octetsFichiers = parMoitie[0].octetsFichiers + parMoitie[1].octetsFichiers;
    struct Destination {
        std::uint64_t texte;
        std::uint64_t fichier;
        std::uint32_t position;
    };
    std::vector<Destination, BigAllocator<Destination>> destination(n);
    TousLesSons.resize(n);
    const std::size_t milieu = n / 2;
    equipe.Share(2, [&](std::size_t partie) {
        std::array<std::size_t, kGroupes> suivant = debut, texteSuivant = texteDebut;
        std::size_t finFichiers = octetsFichiers;
        auto placer = [&](const Cle& c) {
            texteSuivant[c.groupe] += c.longDescription;
            finFichiers -= 1 + std::size_t{c.longFichier};
            return suivant[c.groupe]++;
        };
        if (partie == 1)
            for (std::size_t k = 0; k < milieu; ++k) placer(ordre[k]);
        const std::size_t fin = partie == 0 ? milieu : n;
        for (std::size_t k = partie == 0 ? 0 : milieu; k < fin; ++k) {
            const Cle& c = ordre[k];
            Destination& d = destination[c.indice];
            d.texte = texteSuivant[c.groupe];
            d.position = static_cast<std::uint32_t>(placer(c));
            d.fichier = finFichiers + 1;
            TousLesSons[k] = d.position;
        }
    });
    decltype(cles)().swap(cles);
    decltype(brouillon)().swap(brouillon);

    // The descriptions, then the file names, then the entries, read in order, each written
    // to its place: one array at a time, each old one given back before the next new one
    // is made, so that the new arrays take memory the run has just had rather than more.
    // The places are all over the new arrays: each is asked for some entries ahead, so that
    // the processor fetches several at once.
    constexpr std::size_t kAvance = 16;
    {
        std::vector<char, BigAllocator<char>> textes(octetsTextes);
        if (!textes.empty())  // else every description is empty: nothing to move
            equipe.Share(2, [&](std::size_t moitie) {
                pourLaMoitie(
                    moitie, [&](std::size_t i, const SonEntry& e, const char* lus, const char*) {
                        if (i + kAvance < n)
                            __builtin_prefetch(textes.data() + destination[i + kAvance].texte, 1);
                        std::memcpy(textes.data() + destination[i].texte, lus + e.texte,
                                    e.longDescription);
                    });
            });
        decltype(textes2_)().swap(textes2_);
        textes_.swap(textes);
    }
    {
        std::vector<char, BigAllocator<char>> fichiers(octetsFichiers);
        equipe.Share(2, [&](std::size_t moitie) {
            pourLaMoitie(moitie, [&](std::size_t i, const SonEntry& e, const char*,
                                     const char* lus) {
                if (i + kAvance < n)
                    __builtin_prefetch(fichiers.data() + destination[i + kAvance].fichier - 1, 1);
                const std::uint64_t place = destination[i].fichier;
                fichiers[place - 1] = static_cast<char>(e.longFichier);
                std::memcpy(fichiers.data() + place, lus + e.fichier, e.longFichier);
            });
        });
        decltype(fichiers2_)().swap(fichiers2_);
        fichiers_.swap(fichiers);
    }
    Entrees ranges(n);
    equipe.Share(2, [&](std::size_t moitie) {
        pourLaMoitie(moitie, [&](std::size_t i, const SonEntry& lue, const char*, const char*) {
            if (i + kAvance < n)
                __builtin_prefetch(ranges.data() + destination[i + kAvance].position, 1);
            const Destination& d = destination[i];
            SonEntry e = lue;
            e.texte = d.texte;
            e.fichier = d.fichier;
            ranges[d.position] = e;
        });
    });
    decltype(destination)().swap(destination);
    sons_.swap(ranges);
    decltype(sons2_)().swap(sons2_);
    for (std::size_t a = 0; a < kSansAuteur; ++a)
        SonsParAuteur[a] =
            std::span(sons_.data() + debut[a], parMoitie[0].clips[a] + parMoitie[1].clips[a]);
}

std::size_t GenerationRun::NombrePublies() const {
    // TousLesSons is newest first: the clips from DateCoupure on come first.
    const auto fin =
        std::partition_point(TousLesSons.begin(), TousLesSons.end(),
                             [&](std::uint32_t k) { return sons_[k].DateAjout >= DateCoupure; });
    return static_cast<std::size_t>(fin - TousLesSons.begin());
}

void GenerationRun::SelectionnerSons() {
    TailleTotale = 0;
    DateCoupure = DateMax;
    std::size_t taken = 0;
    while (taken < TousLesSons.size() && TailleTotale <= site_.diskBudget) {
        const SonEntry& e = sons_[TousLesSons[taken]];
        TailleTotale += e.Taille;
        DateCoupure = e.DateAjout;
        ++taken;
    }
    if (!TousLesSons.empty() && taken == TousLesSons.size() && TailleTotale <= site_.diskBudget) {
        // Every clip fits: all are published, the oldest clip's day included.
        DateCoupure = std::trunc(DateCoupure);
    } else {
        // The clip that crossed the budget, and every clip of its day, are not published.
        DateCoupure = std::trunc(DateCoupure + 1);
    }
}

void GenerationRun::Vider() {
    decltype(TousLesSons)().swap(TousLesSons);
    SonsParAuteur.fill({});
    decltype(sons_)().swap(sons_);
    decltype(textes_)().swap(textes_);
    decltype(fichiers_)().swap(fichiers_);
    decltype(sons2_)().swap(sons2_);
    decltype(textes2_)().swap(textes2_);
    decltype(fichiers2_)().swap(fichiers2_);
    decltype(blocs2_)().swap(blocs2_);
    equipe_.reset();
    TextBuffer().swap(tampon_);
    decltype(durees_)().swap(durees_);
    decltype(blocsAnciens_)().swap(blocsAnciens_);
    FermerRelectures();
    dossierSonsOccupe_ = -1;
}

void GenerationRun::FermerRelectures() {
    for (const int fichier : relectures_)
        if (fichier >= 0) ::close(fichier);
    relectures_.clear();
}

}  // namespace zib
