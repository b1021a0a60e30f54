/*
 * Checks the clips in a single walk over the raw records, gathering faults, clip counts per author
 * and the set of stored names. The search of the sound folder for files outside that set has to
 * wait until the walk has completed it. The counts are meant for CheckPagesAndAuthors, which
 * cross-checks authors and pages in memory. A stop asked by the progress callback leaves a partial
 * report marked interrupted.
 */
#include "core/catalogue/CheckPass.h"

#include <sys/stat.h>

#include <atomic>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Records.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

constexpr std::int32_t kProgressStep = 1024;

std::atomic<void (*)(std::int32_t)> gHook{nullptr};

}  // namespace

void detail::SetCheckPassHookForTesting(void (*hook)(std::int32_t)) { gHook = hook; }

CheckReport CheckClips(CSonFile& clips, std::int32_t authors, const RegionalSettings& regional,
                       const CheckProgress& progress) {
    CheckReport r;
    if (authors > 0) r.clipsPerAuthor.assign(static_cast<std::size_t>(authors), 0);
    const std::int32_t current = clips.Current();
    // Count is negative when the file is not open; cast to std::size_t, such a value would ask
    // reserve for an enormous set.
    const std::int32_t total = std::max<std::int32_t>(clips.Count(), 0);
    const std::string& baseWav = clips.BaseWAV();
    std::unordered_set<std::string> names;
    names.reserve(static_cast<std::size_t>(total));
    if (progress && !progress(0, total)) {
        r.interrupted = true;
        return r;
    }

    void (*const hook)(std::int32_t) = gHook.load();
    clips.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
        // The visitor returns nothing and so cannot end the walk: after a stop, the remaining
        // records are passed over here without touching the report.
        if (r.interrupted) return;
        if (hook) hook(index);
        const std::string_view fileName(reinterpret_cast<const char*>(raw + 5), raw[4]);
        const std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
        const std::int32_t author = GetInt32LE(raw);
        const std::int32_t size = GetInt32LE(raw + 524);
        names.emplace(fileName);
        ++r.clipCount;
        auto fault = [&](FaultKind kind, std::string text) {
            r.faults.push_back(
                {index, std::string(fileName), std::string(description), kind, std::move(text)});
        };
        if (DescriptionHasBadSpaces(description))
            fault(FaultKind::Spaces, "La description contient des espaces erronés");
        if (author >= 0 && author < authors) ++r.clipsPerAuthor[static_cast<std::size_t>(author)];
        if (Status st = CheckClipAuthor(author, authors); !st)
            fault(FaultKind::AuthorMissing,
                  st.message() + " Il n'est sur aucune page : la génération ne le publie pas.");

        // Only names that stay inside the sound folder are looked up; the path is cut as
        // the program cuts it everywhere.
        bool inTheFolder = !fileName.empty() && fileName != "." && fileName != "..";
        // Unsigned, so that accented Windows-1252 letters pass: é is 233 here, but as a signed
        // char it would be -23, below 32, and refused.
        for (unsigned char c : fileName)
            if (c == '/' || c < 32 || c == 127) inTheFolder = false;
        if (!inTheFolder) {
            fault(FaultKind::RefusedName,
                  "Nom de fichier refusé : " + RefusedNameReason(fileName, baseWav));
        } else {
            WavFacts facts;
            std::int64_t onDisk = -1;
            Status read = ReadWavFacts(ToFsPath(WavPath(baseWav, fileName)), facts, &onDisk);
            struct stat st {};
            // ReadWavFacts has given no size; this look-up picks the message, telling a path that
            // exists from one that does not. Either way the size and header are not judged.
            if (onDisk < 0 && ::stat(ToFsPath(WavPath(baseWav, fileName)).c_str(), &st) == 0) {
                fault(FaultKind::FileMissing, std::string("Le chemin désigne ") +
                                                  KindOfFile(st.st_mode) + ", pas un fichier");
            } else if (onDisk < 0) {
                fault(FaultKind::FileMissing, "Le fichier est introuvable");
            } else {
                // One size fault at most. The -1 test precedes the comparison, which would
                // otherwise report -1 as a changed size; a stored 0 passes, while 1000 stored
                // against 1200 on disk is a fault.
                if (Status fits = CheckWavSizeFits(onDisk, fileName); !fits)
                    fault(FaultKind::SizeChanged,
                          fits.message() + " La génération ne publie pas ce son.");
                else if (size == -1)
                    fault(FaultKind::SizeChanged,
                          "La taille enregistrée n'est pas connue (-1) : la génération ne "
                          "publie pas ce son. Validez-le dans « Gestion des sons » pour la "
                          "mesurer.");
                else if (size != 0 && size != onDisk)
                    fault(FaultKind::SizeChanged,
                          "La taille du fichier a changé : " + GroupThousands(size) +
                              " octets enregistrés, " + GroupThousands(onDisk) +
                              " octets sur le disque");
                if (!read)
                    fault(FaultKind::WavIllisible, "Fichier WAV illisible : " + read.message());
                else if (!facts.IsSiteFormat())
                    fault(FaultKind::FormatNonStandard,
                          "Format non standard : " + DescribeWav(facts, regional) + " (" +
                              GroupThousands(facts.BytesPerSecond()) +
                              " octets par seconde au lieu de 11 025)");
            }
        }
        // Index 1023 reports 1024 clips done, index 2047 reports 2048.
        if (progress && (index + 1) % kProgressStep == 0 && !progress(index + 1, total))
            r.interrupted = true;
    });
    // The walk moved the cursor. It goes back before the test for a stop, so that an interrupted
    // pass restores it too; an empty file has no record to return to.
    if (current >= 0 && current < clips.Count()) clips.GoToRecord(current);
    if (r.interrupted) return r;
    if (progress && !progress(total, total)) {
        r.interrupted = true;
        return r;
    }
    std::function<bool()> keepGoing;
    if (progress) keepGoing = [&] { return progress(total, total); };
    r.nonCatalogues = FindUncataloguedWavs(names, baseWav, true, keepGoing);
    // A stop during the folder search reaches the report through this last question, so a callback
    // that has answered false must go on doing so.
    if (progress && !progress(total, total)) r.interrupted = true;
    return r;
}

std::vector<CatalogueRecordNote> CheckPagesAndAuthors(
    CPageFile& pages, CAuteurFile& authors, const std::vector<std::int32_t>& clipsPerAuthor) {
    using Kind = CatalogueRecordNote::Kind;
    std::vector<CatalogueRecordNote> notes;
    std::vector<std::string> pageTitles, descriptions;
    pages.FillComboBox(pageTitles);
    authors.FillComboBox(descriptions);
    std::vector<std::int32_t> authorsPerPage(pageTitles.size(), 0);
    std::vector<std::int32_t> pageOf(descriptions.size(), -1);
    authors.ForEachRecordRawIn(0, static_cast<std::int32_t>(descriptions.size()),
                               [&](std::int32_t index, const std::uint8_t* raw) {
                                   pageOf[static_cast<std::size_t>(index)] = GetInt32LE(raw);
                               });
    for (std::size_t a = 0; a < descriptions.size(); ++a) {
        const std::int32_t page = pageOf[a];
        const auto index = static_cast<std::int32_t>(a);
        // Counts must come from a finished pass: after a stop, authors whose clips were not
        // reached still stand at 0 and would be called unused. Authors beyond the end of the list
        // get no such note.
        if (a < clipsPerAuthor.size() && clipsPerAuthor[a] == 0)
            notes.push_back({Kind::UnusedAuthor, index, descriptions[a],
                             "Aucun son ne nomme cet auteur : il peut être supprimé"});
        // Pages are stored from 0 and shown from 1: with 5 pages, a stored 5 is out of range and
        // reads as page 6. Widening before the + 1 keeps the largest 32-bit value from
        // overflowing.
        if (page >= 0 && page < static_cast<std::int32_t>(pageTitles.size()))
            ++authorsPerPage[static_cast<std::size_t>(page)];
        else
            notes.push_back({Kind::AuthorWithoutPage, index, descriptions[a],
                             "La page n° " + std::to_string(static_cast<long long>(page) + 1) +
                                 " de cet auteur n'existe pas"});
    }
    // Runs once the authors are all counted. An author without clips still keeps its page in use.
    for (std::size_t p = 0; p < pageTitles.size(); ++p)
        if (authorsPerPage[p] == 0)
            notes.push_back({Kind::UnusedPage, static_cast<std::int32_t>(p), pageTitles[p],
                             "Aucun auteur n'est rattaché à cette page : elle peut être "
                             "supprimée"});
    return notes;
}

}  // namespace zib
