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
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"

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
    // The run's large arrays are made and given back step after step: those given back
    // are kept for the next ones until the run ends.
    const KeepBigBlocks gardes;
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
    if (catalogue_.RestoreUnfinished()) {
        result.outcome = GenerationResult::Outcome::CatalogueUnavailable;
        result.error = catalogue_.RestoreNotice();
        return result;
    }
    // Authors beyond the per-author tables would have no first and last dates.
    if (catalogue_.AuteurFile->Count() > MaxAuteurs) {
        result.outcome = GenerationResult::Outcome::TooManyAuthors;
        result.error = TooManyAuthorsMessage(catalogue_.AuteurFile->Count());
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
                                VisibleControls(Cp1252ToUtf8(Auteurs.back().Description)) +
                                " ») : " + st.message());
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
    SonEntry e{};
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

std::atomic<void (*)(std::size_t)> gCrochetLecteurs{nullptr};

}  // namespace

void detail::SetSonReaderHookForTesting(void (*hook)(std::size_t reader)) {
    gCrochetLecteurs = hook;
}

void GenerationRun::LireSons() {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
    sons_.clear();
    textes_.clear();
    fichiers_.clear();
    blocs_.clear();
    TousLesSons.clear();
    SonsParAuteur.fill({});

    CSonFile& file = *catalogue_.SonFile;
    const std::int32_t n = std::max(file.Count(), 0);
    constexpr std::int32_t parBloc = CSonFile::kBlockRecords;
    const std::int32_t nBlocs = (n + parBloc - 1) / parBloc;

    // What one reader keeps of the records it walks: the clips it leaves out (by record),
    // and every author's first and last dates among its clips.
    struct Lecture {
        std::vector<std::pair<std::int32_t, std::string>> ecartes;
        std::array<TDateTime, kMaxAuteurs> premier, dernier;
    };
    // The authors a clip may name (the run refuses a catalogue of more than the tables hold).
    const std::int32_t auteurs =
        catalogue_.AuteurFile ? std::clamp(catalogue_.AuteurFile->Count(), 0, MaxAuteurs) : 0;
    // `visite(index, fields)` for one reader: its clips go to the arrays given.
    auto lecteur = [&](Lecture& lu, Entrees& sons, Textes& textes, Textes& fichiers) {
        lu.premier.fill(DateMax);
        lu.dernier.fill(DateMin);
        return [&](std::int32_t index, const CSonFile::SonFields& son) {
            // Sons.db may come from elsewhere: a clip whose record breaks the rules is left
            // out of everything (pages, macro file, upload script) and reported by name. So
            // is a clip of no existing author, which no page would show while it took room
            // in the budget and on the server, and a clip whose size is not known (-1: not
            // measured, or a file larger than the record can say), which would count as
            // room in the budget.
            zib::Status st = VerifierSon(son.Fichier, son.Description, son.DateAjout, son.Taille);
            if (st && (son.Auteur < 0 || son.Auteur >= auteurs))
                st = zib::Status::Fail(CheckClipAuthor(son.Auteur, auteurs).message() +
                                       " Il n'est sur aucune page : il n'est pas publié.");
            if (st && son.Taille < 0)
                st = zib::Status::Fail(
                    "Sa taille n'est pas connue (-1) : son fichier n'a pas pu "
                    "être mesuré, ou il dépasse " +
                    ExactSize(kMaxClipSize) + ". Il n'est pas publié.");
            if (!st) {
                lu.ecartes.emplace_back(index, "Son n° " + std::to_string(std::int64_t{index} + 1) +
                                                   " (« " +
                                                   VisibleControls(Cp1252ToUtf8(son.Fichier)) +
                                                   " ») : " + st.message());
                return;
            }
            const SonEntry& e = sons[AjouterA(sons, textes, fichiers, son.Auteur, son.Fichier,
                                              son.Description, son.DateAjout, son.Taille)];
            if (e.DateAjout >= lu.dernier[e.Auteur]) lu.dernier[e.Auteur] = e.DateAjout;
            if (e.DateAjout <= lu.premier[e.Auteur]) lu.premier[e.Auteur] = e.DateAjout;
        };
    };

    // A large file is read by blocks, by the run's thread and its helpers at once, each
    // taking the next block left (the faster read more): each reader gathers a block's
    // clips and texts aside, then takes room for them at the end of the shared arrays and
    // copies them there. The blocks' clips thus lie in the arrays in the order the blocks
    // were done, each block's together; blocs_ tells where, block by block in file order,
    // and the ordering takes them in that order (see TrierListes): the entries, texts and
    // reports come out as one reader, record after record, would give them.
    std::unique_ptr<HelperThread> pretee = std::move(equipe_);  // lent by the caller
    bool partage = n >= kLectureADeux;
    if (partage) {
        try {
            // Room for the longest texts: only the part written to is ever taken from memory.
            sons_.resize(static_cast<std::size_t>(n));
            textes_.resize(static_cast<std::size_t>(n) * kShortStringMax);
            fichiers_.resize(static_cast<std::size_t>(n) * (kShortStringMax + 1));
        } catch (const std::bad_alloc&) {
            partage = false;  // no room to reserve: one reader, the arrays grow as they come
            sons_.clear();
            textes_.clear();
            fichiers_.clear();
        }
    }
    std::vector<Lecture> lectures;
    if (partage) {
        equipe_ = pretee ? std::move(pretee) : std::make_unique<HelperThread>(true, AidesMax);
        const std::size_t lecteurs =
            std::min(equipe_->Helpers() + 1, static_cast<std::size_t>(nBlocs));
        lectures.resize(lecteurs);
        blocs_.assign(static_cast<std::size_t>(nBlocs), {});
        std::atomic<std::int32_t> suivant{0};
        std::atomic<std::size_t> entrees{0}, octetsTextes{0}, octetsFichiers{0};
        // The readers' blocks side by side in one piece of memory (one huge page for up to
        // eight of them), rather than a page each.
        constexpr std::size_t parLecteur = std::size_t{parBloc} * TSonRec::kSize;
        CSonFile::Block place(lecteurs * parLecteur);
        equipe_->Share(lecteurs, [&](std::size_t numero) {
            Entrees sons;
            Textes textes, fichiers;
            sons.reserve(static_cast<std::size_t>(parBloc));
            textes.reserve(static_cast<std::size_t>(parBloc) * 64);
            fichiers.reserve(static_cast<std::size_t>(parBloc) * 32);
            auto visite = lecteur(lectures[numero], sons, textes, fichiers);
            const std::span<std::uint8_t> bloc(place.data() + numero * parLecteur, parLecteur);
            for (;;) {
                if (const auto crochet = gCrochetLecteurs.load(std::memory_order_relaxed))
                    crochet(numero);
                const std::int32_t b = suivant.fetch_add(1, std::memory_order_relaxed);
                if (b >= nBlocs) break;
                sons.clear();
                textes.clear();
                fichiers.clear();
                const std::int32_t fin = static_cast<std::int32_t>(
                    std::min<std::int64_t>(n, std::int64_t{b + 1} * parBloc));
                file.ForEachSonIn(b * parBloc, fin, visite, bloc);
                const std::size_t e = entrees.fetch_add(sons.size(), std::memory_order_relaxed);
                const std::size_t t =
                    octetsTextes.fetch_add(textes.size(), std::memory_order_relaxed);
                const std::size_t f =
                    octetsFichiers.fetch_add(fichiers.size(), std::memory_order_relaxed);
                for (std::size_t k = 0; k < sons.size(); ++k) {
                    SonEntry x = sons[k];
                    x.texte += t;
                    x.fichier += f;
                    sons_[e + k] = x;
                }
                if (!textes.empty()) std::memcpy(textes_.data() + t, textes.data(), textes.size());
                if (!fichiers.empty())
                    std::memcpy(fichiers_.data() + f, fichiers.data(), fichiers.size());
                blocs_[static_cast<std::size_t>(b)] = {e, sons.size(), t, f};
            }
        });
        sons_.resize(entrees.load());
        textes_.resize(octetsTextes.load());
        fichiers_.resize(octetsFichiers.load());
        // The cursor ends on the last record, as after a walk from the first.
        file.Last();
    } else {
        // The records straight from the file's blocks, sizes filled as the sound file
        // fills them; the cursor ends on the last record, as after a walk from the first.
        Reserver(sons_, textes_, fichiers_, static_cast<std::size_t>(n));
        lectures.resize(1);
        file.ForEachSon(lecteur(lectures[0], sons_, textes_, fichiers_));
    }
    // Every author's first and last dates, and the reports in file order.
    std::vector<std::pair<std::int32_t, std::string>> ecartes;
    for (Lecture& lu : lectures) {
        for (std::size_t a = 0; a < kMaxAuteurs; ++a) {
            DatePremier[a] = std::min(DatePremier[a], lu.premier[a]);
            DateDernier[a] = std::max(DateDernier[a], lu.dernier[a]);
        }
        for (auto& ecarte : lu.ecartes) ecartes.push_back(std::move(ecarte));
    }
    std::sort(ecartes.begin(), ecartes.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [index, ecarte] : ecartes) {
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
        const std::string quelle = "Page n° " + std::to_string(j + 1) + " (« " +
                                   VisibleControls(Cp1252ToUtf8(page.Emplacement)) + " »)";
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
        const std::string proprietaire = "la page n° " + std::to_string(j + 1) + " (« " +
                                         VisibleControls(Cp1252ToUtf8(page.Emplacement)) + " »)";
        pris.emplace(courant, proprietaire);
        pris.emplace(vieux, proprietaire);
        pagesEcrites_[j] = true;
    }
}

namespace {

// A clip's place in the list of all clips: a key that orders as the dates do, newest
// first, and where the clip's entry lies.
struct Cle {
    std::uint64_t cle;
    std::uint32_t indice;  // the entry's index in the run's array of entries
    std::uint8_t groupe;   // the author's slot, or the slot of the clips without one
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

// An array of `n` items cut in `parts` slices of `taille` items (the last one shorter), the
// slices of a share: slice h is [Debut(h), Fin(h)), and the item at i is in slice
// Tranche(i).
struct Tranches {
    Tranches(std::size_t nombre, std::size_t tranches)
        : n(nombre),
          parts(tranches),
          taille(static_cast<std::uint32_t>((nombre + tranches - 1) / tranches)) {}
    std::size_t Debut(std::size_t h) const { return std::min(n, h * taille); }
    std::size_t Fin(std::size_t h) const { return std::min(n, (h + 1) * taille); }
    std::size_t Tranche(std::uint32_t i) const { return i / taille; }
    std::size_t n, parts;
    std::uint32_t taille;
};

// Sorts the keys by increasing `cle`, keeping the order of equal keys: a radix sort on
// 11-bit digits, from the lowest, skipping the digits that every key shares. Each pass is
// shared by the slices of the array with `equipe`: in each bucket the keys of a slice go
// before those of the next one, so the order of equal keys is kept. Returns the array that
// holds the result (`a` or `brouillon`).
Cle* TrierCles(Cle* a, Cle* brouillon, const Tranches& tranches, HelperThread& equipe) {
    constexpr unsigned kBits = 11;
    constexpr std::size_t kSeaux = std::size_t{1} << kBits;
    constexpr unsigned kPasses = (64 + kBits - 1) / kBits;
    using Seaux = std::array<std::uint32_t, kSeaux>;
    auto chiffre = [](std::uint64_t cle, unsigned passe) {
        return static_cast<std::size_t>((cle >> (passe * kBits)) & (kSeaux - 1));
    };
    const std::size_t n = tranches.n, parts = tranches.parts;
    if (n == 0) return a;

    // Every digit of every key, counted by slices: the totals tell which passes to skip,
    // and the first pass takes its slices' counts from here.
    std::vector<std::vector<Seaux>> compte(parts);
    equipe.Share(parts, [&](std::size_t h) {
        compte[h].assign(kPasses, Seaux{});
        for (std::size_t k = tranches.Debut(h); k < tranches.Fin(h); ++k)
            for (unsigned p = 0; p < kPasses; ++p) ++compte[h][p][chiffre(a[k].cle, p)];
    });
    std::vector<unsigned> passes;
    for (unsigned p = 0; p < kPasses; ++p) {
        const std::size_t d = chiffre(a[0].cle, p);
        std::size_t total = 0;
        for (std::size_t h = 0; h < parts; ++h) total += compte[h][p][d];
        if (total != n) passes.push_back(p);
    }

    // The counts of the current pass's digit in each slice of the array it reads, and, for
    // each slice, those of the next pass's digit by the slice of the new array each of its
    // keys lands in.
    std::vector<Seaux> parTranche(parts), place(parts);
    if (!passes.empty())
        for (std::size_t h = 0; h < parts; ++h) parTranche[h] = compte[h][passes[0]];
    // (Each part makes its own counts, on its own thread, the first time it needs them.)
    std::vector<std::vector<Seaux>> prochain(parts);
    for (std::size_t q = 0; q < passes.size(); ++q) {
        const unsigned p = passes[q];
        std::uint32_t position = 0;
        for (std::size_t s = 0; s < kSeaux; ++s)
            for (std::size_t h = 0; h < parts; ++h) {
                place[h][s] = position;
                position += parTranche[h][s];
            }
        const bool suite = q + 1 < passes.size();
        const unsigned p2 = suite ? passes[q + 1] : 0;
        equipe.Share(parts, [&](std::size_t h) {
            Seaux& ici = place[h];
            std::vector<Seaux>& compteSuivant = prochain[h];
            if (suite && compteSuivant.empty())
                compteSuivant.resize(parts);  // all zeroes
            else if (suite)
                for (Seaux& seaux : compteSuivant) seaux.fill(0);
            for (std::size_t k = tranches.Debut(h); k < tranches.Fin(h); ++k) {
                const std::uint32_t at = ici[chiffre(a[k].cle, p)]++;
                brouillon[at] = a[k];
                if (suite) ++compteSuivant[tranches.Tranche(at)][chiffre(a[k].cle, p2)];
            }
        });
        std::swap(a, brouillon);
        if (suite)
            equipe.Share(parts, [&](std::size_t h) {
                for (std::size_t s = 0; s < kSeaux; ++s) {
                    std::uint32_t somme = 0;
                    for (std::size_t g = 0; g < parts; ++g) somme += prochain[g][h][s];
                    parTranche[h][s] = somme;
                }
            });
    }
    return a;
}

// The fewest entries worth a slice of their own in the ordering's shares.
constexpr std::size_t kParTranche = 4096;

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
    const std::size_t n = sons_.size();
    // The entries in Sons.db order: block after block as blocs_ gives them (see LireSons),
    // or as they lie when they were added one by one. `premiers[b]` is the place, among
    // all the entries in that order, of block b's first one.
    if (blocs_.empty()) blocs_.push_back({0, n, 0, 0});
    std::vector<std::size_t> premiers(blocs_.size() + 1, 0);
    for (std::size_t b = 0; b < blocs_.size(); ++b)
        premiers[b + 1] = premiers[b] + blocs_[b].nombre;
    HelperThread seul(false);
    HelperThread& equipe = equipe_ ? *equipe_ : seul;
    if (n == 0) return;
    // Each pass below is shared by slices of the entries in that order (or of the list in
    // date order), each part writing to places of its own.
    const Tranches tranches(n, std::clamp<std::size_t>(n / kParTranche, 1, equipe.Helpers() + 1));
    // `visite(i, entry, texte, fichier)` for the entries of slice h, in Sons.db order: `i`
    // is the entry's place among all the entries in that order, `texte` and `fichier`
    // where its description and file name (its length byte) lie in textes_ and fichiers_
    // (each block's texts are side by side, in the order of its entries).
    auto pourLaTranche = [&](std::size_t h, auto visite) {
        std::size_t i = tranches.Debut(h);
        const std::size_t fin = tranches.Fin(h);
        auto b = static_cast<std::size_t>(std::upper_bound(premiers.begin(), premiers.end(), i) -
                                          premiers.begin()) -
                 1;
        for (; i < fin; ++b) {
            const SonEntry* lu = sons_.data() + blocs_[b].debut;
            std::size_t texte = blocs_[b].texte, fichier = blocs_[b].fichier;
            for (const SonEntry* avant = lu + (i - premiers[b]); lu < avant; ++lu) {
                texte += lu->longDescription;
                fichier += 1 + std::size_t{lu->longFichier};
            }
            for (const std::size_t finBloc = std::min(fin, premiers[b + 1]); i < finBloc; ++i) {
                visite(i, *lu, texte, fichier);
                texte += lu->longDescription;
                fichier += 1 + std::size_t{lu->longFichier};
                ++lu;
            }
        }
    };
    const std::size_t parts = tranches.parts;

    // The keys, in Sons.db order (each with its entry's place in sons_), and the room each
    // author takes, counted by slice.
    struct Compte {
        std::array<std::size_t, kGroupes> clips{}, octets{};
        std::size_t octetsFichiers = 0;
    };
    std::vector<Compte> parTranche(parts);
    // The keys and the sort's second array in one block, large enough for the descriptions
    // too: given back as one, it takes the new descriptions below (see KeepBigBlocks).
    std::vector<Cle, BigAllocator<Cle>> cles(
        std::max(2 * n, (textes_.size() + sizeof(Cle) - 1) / sizeof(Cle)));
    Cle* const brouillon = cles.data() + n;
    equipe.Share(parts, [&](std::size_t h) {
        Compte& compte = parTranche[h];
        pourLaTranche(h, [&](std::size_t i, const SonEntry& e, std::size_t, std::size_t) {
            const std::size_t g = groupe(e.Auteur);
            cles[i] = {CleDeDate(e.DateAjout), static_cast<std::uint32_t>(&e - sons_.data()),
                       static_cast<std::uint8_t>(g), e.longFichier, e.longDescription};
            ++compte.clips[g];
            compte.octets[g] += e.longDescription;
            compte.octetsFichiers += 1 + e.longFichier;
        });
    });
    const Cle* ordre = TrierCles(cles.data(), brouillon, tranches, equipe);

    // Where each entry and its texts go, from the list in date order: only the keys are
    // read, in order, and each entry takes its new places in place of the old ones (`rang`
    // holds its new index until it moves there; where its texts lie now, its block tells).
    // Each slice of the list first counts what it takes of each author, so that every
    // slice knows where its own clips of each author start.
    Compte total;
    for (const Compte& c : parTranche) {
        for (std::size_t g = 0; g < kGroupes; ++g) {
            total.clips[g] += c.clips[g];
            total.octets[g] += c.octets[g];
        }
        total.octetsFichiers += c.octetsFichiers;
    }
    std::array<std::size_t, kGroupes> debut{}, texteDebut{};
    for (std::size_t g = 1; g < kGroupes; ++g) {
        debut[g] = debut[g - 1] + total.clips[g - 1];
        texteDebut[g] = texteDebut[g - 1] + total.octets[g - 1];
    }
    const std::size_t octetsTextes = texteDebut[kSansAuteur] + total.octets[kSansAuteur];
    const std::size_t octetsFichiers = total.octetsFichiers;
    std::vector<Compte> dansLaListe(parts);
    equipe.Share(parts, [&](std::size_t h) {
        Compte& compte = dansLaListe[h];
        for (std::size_t k = tranches.Debut(h); k < tranches.Fin(h); ++k) {
            const Cle& c = ordre[k];
            ++compte.clips[c.groupe];
            compte.octets[c.groupe] += c.longDescription;
            compte.octetsFichiers += 1 + std::size_t{c.longFichier};
        }
    });
    // The new block of file names first: it takes the block the readers read Sons.db into,
    // where that one is large enough, and the list takes small pages of its own.
    Textes fichiers(octetsFichiers);
    TousLesSons.resize(n);
    equipe.Share(parts, [&](std::size_t h) {
        std::array<std::size_t, kGroupes> suivant = debut, texteSuivant = texteDebut;
        std::size_t finFichiers = octetsFichiers;
        for (std::size_t avant = 0; avant < h; ++avant) {
            const Compte& c = dansLaListe[avant];
            for (std::size_t g = 0; g < kGroupes; ++g) {
                suivant[g] += c.clips[g];
                texteSuivant[g] += c.octets[g];
            }
            finFichiers -= c.octetsFichiers;
        }
        for (std::size_t k = tranches.Debut(h); k < tranches.Fin(h); ++k) {
            const Cle& c = ordre[k];
            SonEntry& e = sons_[c.indice];
            e.texte = texteSuivant[c.groupe];
            texteSuivant[c.groupe] += c.longDescription;
            finFichiers -= 1 + std::size_t{c.longFichier};
            e.fichier = finFichiers + 1;
            e.rang = static_cast<std::uint32_t>(suivant[c.groupe]++);
            TousLesSons[k] = e.rang;
        }
    });
    decltype(cles)().swap(cles);

    // The descriptions, then the file names, then the entries, read in order, each written
    // to its place: one array at a time, each old one given back as soon as it is moved,
    // so that the new arrays take memory the run has just had rather than more (the keys'
    // block takes the descriptions, the old descriptions' block the entries). The places
    // are all over the new arrays: each is asked for some entries ahead, so that the
    // processor fetches several at once.
    constexpr std::size_t kAvance = 16;
    const SonEntry* const finEntrees = sons_.data() + n;
    {
        Textes textes(octetsTextes);
        if (!textes.empty())  // else every description is empty: nothing to move
            equipe.Share(parts, [&](std::size_t h) {
                pourLaTranche(h, [&](std::size_t, const SonEntry& e, std::size_t lu, std::size_t) {
                    if (&e + kAvance < finEntrees)
                        __builtin_prefetch(textes.data() + (&e)[kAvance].texte, 1);
                    std::memcpy(textes.data() + e.texte, textes_.data() + lu, e.longDescription);
                });
            });
        textes_.swap(textes);
    }
    {
        equipe.Share(parts, [&](std::size_t h) {
            pourLaTranche(h, [&](std::size_t, const SonEntry& e, std::size_t, std::size_t lu) {
                if (&e + kAvance < finEntrees)
                    __builtin_prefetch(fichiers.data() + (&e)[kAvance].fichier - 1, 1);
                fichiers[e.fichier - 1] = static_cast<char>(e.longFichier);
                std::memcpy(fichiers.data() + e.fichier, fichiers_.data() + lu + 1, e.longFichier);
            });
        });
        fichiers_.swap(fichiers);
        // Given back after the descriptions' old block: the entries take that one (of two
        // blocks of the same size, the first given back is taken first).
        decltype(fichiers)().swap(fichiers);
    }
    {
        Entrees ranges(n);
        equipe.Share(parts, [&](std::size_t h) {
            pourLaTranche(h, [&](std::size_t i, const SonEntry& lue, std::size_t, std::size_t) {
                if (&lue + kAvance < finEntrees)
                    __builtin_prefetch(ranges.data() + (&lue)[kAvance].rang, 1);
                SonEntry e = lue;
                e.rang = static_cast<std::uint32_t>(i);
                ranges[lue.rang] = e;
            });
        });
        sons_.swap(ranges);
    }
    decltype(blocs_)().swap(blocs_);
    for (std::size_t a = 0; a < kSansAuteur; ++a)
        SonsParAuteur[a] = std::span(sons_.data() + debut[a], total.clips[a]);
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
    decltype(blocs_)().swap(blocs_);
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
