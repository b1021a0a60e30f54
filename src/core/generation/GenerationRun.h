#pragma once
// The generation run: from the catalogue to the whole site in the HTML folder.
//
// The run reads Sons.db once, in large blocks, keeps one compact entry per clip (its author,
// date and size; its two texts go into two blocks of text), works out every author's first
// and last dates and the lists of clips newest first, chooses the clips that stay published under
// the disk budget, and then writes, in this order: the upload macro file "macros", every
// page's "-old.html" file, every page's ".html" file, nouveautes.html, vieilleries.html,
// index.html and, last, the upload script upload.lftp, so that a run stopped half-way
// never leaves a new script beside the old pages. Progress texts go out through a callback.
//
// While it writes, the run holds its HTML folder (FolderLock): a second generation into the
// same folder is refused, and the temporary files a stopped run left there are removed.
//
// Usage (main window or command line):
//
//     GenerationRun run(catalogue, RegionalSettings::FromEnvironment(), SiteSettings{},
//                       [](const std::string& text) { /* show the status text */ });
//     GenerationResult result = run.Run(dateFieldText);
//     if (result.dateTextFilled) /* put result.dateText back into the field */;
//     /* result.outcome, result.Message() */
//
// Every generated file is written in full under a temporary name and then renamed into
// place. A file that cannot be written does not stop the run; the result lists it with
// the reason.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/catalogue/Catalogue.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/OutputFile.h"
#include "core/generation/SiteSettings.h"
#include "core/time/DateTime.h"
#include "core/util/BigAllocator.h"
#include "core/util/HelperThread.h"

namespace zib {

// A generated file that could not be written.
struct GenerationFailure {
    std::string path;    // UTF-8
    std::string reason;  // UTF-8, French
    bool operator==(const GenerationFailure&) const = default;
};

struct GenerationResult {
    enum class Outcome {
        Completed,             // the run went through; see `failures`
        BadDate,               // the publication date could not be read: nothing was done
        TooManyAuthors,        // more authors than the per-author tables hold: nothing written
        CatalogueUnavailable,  // a catalogue file is not open, or an interrupted restore of
                               // it could not be finished: nothing written
        FolderBusy,            // another generation is writing the HTML folder: nothing written
    };
    Outcome outcome = Outcome::Completed;
    // The publication date field's text after the run: today's short date when the text
    // given was blank (then `dateTextFilled` is true), the text given otherwise. UTF-8.
    std::string dateText;
    bool dateTextFilled = false;
    // Why the run stopped (UTF-8): the date conversion error, "Constantes mal
    // dimensionnées" with the number of authors and the limit (TooManyAuthorsMessage), the
    // catalogue's opening errors, one per line, a restore of the catalogue that could not be
    // finished, or the folder in use.
    std::string error;
    // The files that could not be written, in the order the run tried them.
    std::vector<GenerationFailure> failures;
    // What of the catalogue was left out because it breaks the catalogue's rules (UTF-8,
    // one text each, naming the record): clips left out of the pages, the macro file and the
    // upload script; pages whose files were not written (a stem that is no plain file name,
    // or whose files another page or the site's own pages already take).
    std::vector<std::string> problems;
    // What the disk selection keeps on the server: the clips published (dated from the
    // cut date on) with their total size, and the clips that are not.
    std::int32_t clipsPublished = 0;
    std::int64_t bytesPublished = 0;
    std::int32_t clipsUnpublished = 0;
    // The local links of the pages written whose file the site lacks (a warning: the run
    // still counts as complete).
    std::vector<MissingLink> missingFiles;

    // The labels of the site's addresses that are still the example values.
    std::vector<std::string> exampleAddresses;

    bool AllWritten() const {
        return outcome == Outcome::Completed && failures.empty() && problems.empty();
    }
    // For the user (UTF-8): "Génération terminée" when everything was written; the
    // failures and then the problems, one per line, when some file was not or some record
    // was left out; then the files the pages name that are missing, at most `maxMissing`
    // of them named; `error` when the run stopped. After a completed run, the notice about
    // example addresses follows, if any.
    std::string Message(std::size_t maxMissing = 20) const;
    // "\nAttention : ..." naming the example addresses; empty when there are none.
    std::string ExampleAddressesNotice() const;

private:
    std::string MessageFichiers() const;
};

// One clip as the run keeps it. Its two texts live in the run's text blocks. An entry made
// without values (SonEntry e;, or an array made to a size) is left unfilled, as a plain
// number is: SonEntry e{} is all zeroes.
struct SonEntry {
    TDateTime DateAjout;
    std::int32_t Auteur;
    std::int32_t Taille;
    std::uint64_t texte;    // offset of Description in the description block
    std::uint64_t fichier;  // offset of Fichier in the file name block (its length byte before)
    std::uint32_t rang;     // position in Sons.db (after TrierListes)
    std::uint8_t longFichier;
    std::uint8_t longDescription;
    bool descriptionAscii;  // true: no byte of Description outside ASCII
};
static_assert(sizeof(SonEntry) == 40, "an entry stays five words: the ordering moves them all");
static_assert(std::is_trivially_default_constructible_v<SonEntry>,
              "the run's arrays of entries are made to a size without a pass of zeroes");

namespace detail {

// Test seam: called each time a reader of a large Sons.db asks for its next block, with
// its number (0: the run's own thread), so that a test can slow a reader down and see the
// others read nearly everything.
void SetSonReaderHookForTesting(void (*hook)(std::size_t reader));

}  // namespace detail

class GenerationRun {
public:
    using Entrees = std::vector<SonEntry, BigAllocator<SonEntry>>;
    using Progress = std::function<void(const std::string& utf8Text)>;

    static constexpr std::int32_t MaxAuteurs = kMaxAuteurs;
    // The original site's budget, 9.45 x 2^20 bytes. The run uses the site's setting
    // (SiteSettings::diskBudget, 9909043 by default): clips are taken while their total
    // stays within it, which for whole bytes is the same selection as "below 9909043.2".
    static constexpr double EspaceDisque = 9909043.2;
    static constexpr std::int32_t EnTeteWav = 136;
    static constexpr std::int32_t OctetsParSeconde = 11025;
    static constexpr TDateTime DateMin = kDateMin;
    const TDateTime DateMax = DateMaxValue();
    // The most helper threads a run takes (fewer where the process has fewer processors):
    // about what its widest step, the files written at once, keeps busy.
    static constexpr std::size_t AidesMax = 7;

    GenerationRun(Catalogue& catalogue, RegionalSettings regional, SiteSettings site,
                  Progress progress = {});
    ~GenerationRun();

    // The whole run. `dateText` is the publication date field's text (UTF-8).
    GenerationResult Run(std::string_view dateText);
    // Gives the next run its helper threads started ahead of it (HelperThread(true,
    // AidesMax)). A new thread can take milliseconds to start running (on a virtual
    // machine, an idle processor must be woken first), and the run needs them at once to
    // read Sons.db: a caller with other work before the run (settings, the catalogue)
    // starts them first. The run then uses them as those it would have started; a
    // catalogue too small to be read by several threads lets them go.
    void LendHelper(std::unique_ptr<HelperThread> helper) { equipe_ = std::move(helper); }

    // ---- Run state. Every run sets each value before reading it. ----
    TDateTime DateLimite = 0.0;
    TDateTime DateCoupure = DateMaxValue();
    std::array<TDateTime, kMaxAuteurs> DatePremier{};
    std::array<TDateTime, kMaxAuteurs> DateDernier{};
    // Lists of clips, newest first; clips of equal date stay in Sons.db order.
    // Every author's clips, side by side in Sons() (set by TrierListes).
    std::array<std::span<const SonEntry>, kMaxAuteurs> SonsParAuteur;
    // Every clip, those without an author slot included: indices into Sons(). In small
    // pages: made while the entries, their texts, the ordering's keys and the new file
    // names are all held, it takes no fresh huge page for a few hundred kilobytes.
    std::vector<std::uint32_t, BigAllocator<std::uint32_t, false>> TousLesSons;
    // Bytes and count of the clips listed; after the current pages, those of the current
    // pages (kept so while the news and archive pages are written).
    std::int64_t TailleTotale = 0;
    std::int32_t NombreSons = 0;
    // Among the clips of NombreSons, those shown with their real duration (see DureeReelle):
    // their number, their stored sizes and their durations in seconds. The index's total
    // time takes their durations in place of the figure their sizes give.
    std::int32_t NombreSonsReels = 0;
    std::int64_t TailleSonsReels = 0;
    double DureeSonsReels = 0.0;
    // The date written in the footers (the day of the run).
    TDateTime DateDuJour = 0.0;

    // ---- Steps and writers, public so that each can be exercised on its own. ----

    // Reads Sons.db (the records as the sound file delivers them, sizes filled): the
    // entries and every author's first and last dates. A large file is read by several
    // threads at once, block by block, and until TrierListes Sons() holds the blocks in the
    // order they were read; the helper threads then stay for the ordering and the writing.
    void LireSons();
    // Appends one clip to the entries, in file order; returns its index in Sons().
    std::uint32_t AjouterSon(const TSonRec& son);
    // Orders the entries by author, newest first within each, and makes the lists.
    void TrierListes();
    // The disk selection: sets TailleTotale and DateCoupure.
    void SelectionnerSons();
    // The number of clips of TousLesSons dated from DateCoupure on (the first ones: the
    // list is newest first); the others are not published.
    std::size_t NombrePublies() const;

    void GenererMacros();
    // The lftp upload script (upload.lftp): removes the clips that are not published,
    // uploads those that are, then the pages. Also counts the published clips. The local
    // folders in it are absolute, so that the script works from any working folder. When
    // the new script cannot be written, the old one is removed: it belongs to another site.
    void GenererScriptEnvoi(GenerationResult& result);
    // The same in two steps: PreparerScriptEnvoi writes the script in full under a
    // temporary name (it may run on another thread than the pages, reading the lists
    // only); FinirScriptEnvoi gives it its name, or reports why it could not be written.
    struct ScriptEnvoi {
        TextBuffer tampon;  // the output buffer
        std::unique_ptr<OutputFile> fichier;
        std::string echec;  // why no script was written (UTF-8)
        std::int32_t clipsPublished = 0;
        std::int64_t bytesPublished = 0;
        std::int32_t clipsUnpublished = 0;
    };
    void PreparerScriptEnvoi(ScriptEnvoi& script);
    void FinirScriptEnvoi(ScriptEnvoi& script, GenerationResult& result);
    void GenererPage(std::int32_t j, const TPageRec& page, bool Vieilleries);
    void GenererNouveautes();
    void GenererVieilleries();
    void GenererIndex();
    // The pictures of "images/", info.html and encouragements.html, each only where the
    // HTML folder has no file of that name.
    void GenererFichiersDeDepart();
    // Checks the local links of the pages written in this run (result.missingFiles).
    void VerifierLiens(GenerationResult& result);

    void EcrirePiedDePage(TextWriter& out) const;
    void EcrireAuteur(std::int32_t i, const TAuteurRec& auteur, TextWriter& out,
                      TDateTime DateDebut, TDateTime DateFin);
    void EcrireSon(const SonEntry& son, TextWriter& out, TDateTime DateDebut, TDateTime DateFin);

    // The duration a clip's row shows when its WAV file is readable and not of the site's
    // own format (11 025 bytes per second): frames / sample rate. Nothing otherwise (no
    // file, an unreadable one, the site's format, a name that would leave the sound
    // folder): the row then shows the figure its size gives. Each file is read once a run.
    std::optional<double> DureeReelle(const SonEntry& son);

    const Entrees& Sons() const { return sons_; }
    std::string_view Fichier(const SonEntry& s) const {
        return std::string_view(fichiers_.data() + s.fichier, s.longFichier);
    }
    std::string_view Description(const SonEntry& s) const {
        return std::string_view(textes_.data() + s.texte, s.longDescription);
    }
    // The authors and pages as read at the start of the run (tests may set them).
    std::vector<TAuteurRec> Auteurs;
    std::vector<TPageRec> Pages;
    // Files not written so far in this run.
    const std::vector<GenerationFailure>& Failures() const { return failures_; }
    // What was left out so far in this run (see GenerationResult::problems).
    const std::vector<std::string>& Problems() const { return problems_; }
    // Which pages get their files (after ChoisirPages): a page whose stem breaks the rules,
    // or whose ".html" or "-old.html" file is already taken (by the index, the news or the
    // archive page, or by an earlier page), is not written and is reported. Empty: all.
    void ChoisirPages();
    bool PageEcrite(std::size_t j) const { return j >= pagesEcrites_.size() || pagesEcrites_[j]; }

private:
    // What one writer of the run's files works with: the output buffer it passes from file
    // to file, the list its failures go to, the scanner of its pages' links, and what the
    // clip lists it writes add up to (NombreSons and the rest, for that writer). The files
    // of a run are written by several writers at once; the public writers above use the
    // run's own, whose counts are the public members.
    struct Redaction {
        TextBuffer* tampon = nullptr;
        std::vector<GenerationFailure>* echecs = nullptr;
        LinkScanner* liens = nullptr;
        std::int32_t nombre = 0;
        std::int64_t taille = 0;
        std::int32_t nombreReels = 0;
        std::int64_t tailleReels = 0;
        double dureeReels = 0.0;
        // The page whose "-old.html" file is being written and keeps its authors' blocks
        // (-1: none).
        std::int32_t pageVieille = -1;
        // Where the real durations go too, in the order they are added, when set.
        std::vector<double>* durees = nullptr;
    };
    // The run's own writer, its counts taken from the public members; Rendre puts them
    // back.
    Redaction Propre();
    void Rendre(const Redaction& r);

    void Status(const std::string& utf8Text) const;
    // The macro file, the pages (but the index) and the upload script's preparation, shared
    // by the run's threads (see Run).
    void EcrireEnsemble(ScriptEnvoi& script, std::vector<GenerationFailure>& echecsMacros);
    // Writes one file of the HTML folder through `write`, or records why it could not, with
    // the writer `r`. With `relecture`, it receives a descriptor that reads the file back
    // once written (-1 when it was not).
    template <class Write>
    void WriteFileWith(const std::string& name, Redaction& r, Write write,
                       int* relecture = nullptr);
    // The macro file (GenererMacros without the progress text).
    void EcrireMacros(Redaction& r);
    // Writes folder + name through `write` only when no file has that name; a page is
    // written with character references and its links are checked.
    template <class Write>
    void WriteNewFile(const std::string& folder, const std::string& name, bool page, Write write);
    void EcrirePage(Redaction& r, std::int32_t j, const TPageRec& page, bool Vieilleries);
    void EcrireNouveautes(Redaction& r);
    void EcrireVieilleries(Redaction& r);
    void EcrireAuteur(Redaction& r, std::int32_t i, const TAuteurRec& auteur, TextWriter& out,
                      TDateTime DateDebut, TDateTime DateFin);
    void EcrireSon(Redaction& r, const SonEntry& son, TextWriter& out, TDateTime DateDebut,
                   TDateTime DateFin);
    void EcrireBlocAuteur(Redaction& r, std::int32_t i, const TAuteurRec& auteur, TextWriter& out,
                          TDateTime DateDebut, TDateTime DateFin);
    // During a run, where every author's block of old clips (DateMin to DateCoupure) lies
    // in the "-old.html" page that shows it, for the archive page to read it back from
    // there; empty outside a run.
    struct BlocAncien {
        std::int32_t page = -1;   // the page (index in Pages) whose old file holds it
        std::uint64_t debut = 0;  // its bytes in that file: [debut, debut + longueur)
        std::size_t longueur = 0;
        std::int32_t nombre = 0;  // what the block adds to NombreSons and TailleTotale
        std::int64_t taille = 0;
    };
    std::vector<BlocAncien> blocsAnciens_;
    // The "-old.html" files written in this run, by page, open for reading (-1: none).
    std::vector<int> relectures_;
    // Closes relectures_.
    void FermerRelectures();
    // A regional text (UTF-8) as page text (Windows-1252).
    static std::string PageText(std::string text);
    void LireAuteursEtPages();
    void Vider();
    using Textes = std::vector<char, BigAllocator<char>>;
    std::uint32_t Ajouter(std::int32_t auteur, std::string_view fichier,
                          std::string_view description, TDateTime date, std::int32_t taille);
    // Appends one clip to the given entries and text blocks.
    static std::uint32_t AjouterA(Entrees& sons, Textes& textes, Textes& fichiers,
                                  std::int32_t auteur, std::string_view fichier,
                                  std::string_view description, TDateTime date,
                                  std::int32_t taille);
    // Calls `nom(name)` for the file names of the clips that are not published, oldest
    // first (after TrierListes).
    template <class Nom>
    void PourLesNonPublies(Nom nom) const;

    Catalogue& catalogue_;
    RegionalSettings regional_;
    SiteSettings site_;
    Progress progress_;
    Entrees sons_;
    // The descriptions, side by side: in the order of the entries (block by block as they
    // were read, see blocs_), then, after TrierListes, in their new order.
    std::vector<char, BigAllocator<char>> textes_;
    // The file names, each after its length byte: as the descriptions, then, after
    // TrierListes, in the order of TousLesSons reversed (oldest first), so that the walks
    // over the clips that are not published read this block in order.
    std::vector<char, BigAllocator<char>> fichiers_;
    // Between LireSons and TrierListes, for a file read by several threads: where the
    // entries of each block of Sons.db lie in sons_, block by block in file order, and
    // where their texts start (each block's texts are side by side, in the order of its
    // entries). The ordering takes them where they lie. Empty: sons_ and the texts are in
    // file order.
    struct BlocLu {
        std::size_t debut = 0;    // the block's first entry in sons_
        std::size_t nombre = 0;   // its entries
        std::size_t texte = 0;    // its first description in textes_
        std::size_t fichier = 0;  // its first file name's length byte in fichiers_
    };
    std::vector<BlocLu> blocs_;
    // The threads that read a large Sons.db, take their share of the
    // ordering and write files beside the run's thread (from LireSons to the end of the
    // run); before LireSons, those lent by LendHelper, if any.
    std::unique_ptr<HelperThread> equipe_;
    std::vector<GenerationFailure> failures_;
    std::vector<std::string> problems_;
    // The clips left out, for the upload script (UTF-8, as in problems_).
    std::vector<std::string> sonsEcartes_;
    std::vector<bool> pagesEcrites_;
    TextBuffer tampon_;  // the output buffer of the run's own writer
    LinkScanner liens_;  // the links of the pages written in this run
    // Removes the previous copies of the files replaced in this run (during a run only).
    OldCopyRemover* anciens_ = nullptr;
    // Real durations read so far in this run, by position in Sons.db (NaN: none).
    std::unordered_map<std::uint32_t, double> durees_;
    // Whether the sound folder holds any entry at all (-1: not looked at yet this run).
    int dossierSonsOccupe_ = -1;
    // Guards durees_ and dossierSonsOccupe_: the pages that show clips are written at once.
    std::mutex dureesGarde_;
};

}  // namespace zib
