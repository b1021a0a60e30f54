#pragma once
// The writers of the site's files: plain functions of the site model and a text writer.
// Each says what its file holds, and nothing of how or where it is written (FilePlan.h).
//
// Texts are Windows-1252; every text of the program with an accent goes through Cp1252().
// The pages are made pure ASCII by their writer (character references); the writers
// here only put text. Texts are assembled in full: nothing the program puts together is cut.

#include <cstdint>
#include <vector>

#include "core/generation/OutputFile.h"
#include "core/generation/SiteModel.h"

namespace zib {

class OldBlocks;

// The figure a clip's size gives for its duration: (Taille - EnTeteWav) / OctetsParSeconde.
inline constexpr std::int32_t EnTeteWav = 136;
inline constexpr std::int32_t OctetsParSeconde = 11025;

// What the clip rows of one file add up to: the clips and their sizes; among them, those
// shown with their real duration, their sizes and their durations in the order written
// (the index adds the current pages' durations up in page order: they are not whole
// numbers).
struct ClipTally {
    std::int32_t clips = 0;
    std::int64_t bytes = 0;
    std::int32_t realClips = 0;
    std::int64_t realBytes = 0;
    std::vector<double> realDurations;
};

// ---- Blocks ----

// The footer of every generated page: the day of the run and the webmaster's address.
void EcrirePiedDePage(const SiteModel& model, TextWriter& out);
// One clip in the window [DateDebut, DateFin): a table row (a link when it is published,
// the new-clip picture from DateLimite on), or, in an old window (DateFin = DateCoupure),
// its description on a line. Nothing outside the window; what is written is counted.
void EcrireSon(const SiteModel& model, const SonEntry& clip, TextWriter& out, TDateTime DateDebut,
               TDateTime DateFin, ClipTally& tally);
// Author i's section of the clips in the window [DateDebut, DateFin] (both bounds
// inclusive for the author's first and last dates): nothing when none falls in it, and
// nothing for an author without a slot.
void EcrireAuteur(const SiteModel& model, std::int32_t i, TextWriter& out, TDateTime DateDebut,
                  TDateTime DateFin, ClipTally& tally);

// ---- Files ----

// Where an author's block of old clips lies in the "-old.html" page written for it.
struct OldBlockSpan {
    std::int32_t author = -1;
    std::uint64_t begin = 0;
    std::size_t length = 0;
};
// Page j's ".html" file, or its "-old.html" file with `Vieilleries`; for an old page,
// `blocks` receives where each author's block of old clips went (for the archive page).
void GenererPage(const SiteModel& model, std::int32_t j, bool Vieilleries, TextWriter& out,
                 ClipTally& tally, std::vector<OldBlockSpan>* blocks = nullptr);
// nouveautes.html: every author's clips from DateLimite on.
void GenererNouveautes(const SiteModel& model, TextWriter& out);
// vieilleries.html: every author's old clips, the same blocks as the old pages; each block
// is copied from the old page that has it in `copies` where it can be, and written again
// otherwise.
void GenererVieilleries(const SiteModel& model, TextWriter& out, const OldBlocks* copies);

// What the index shows of the current pages: the clips they list, their sizes, and among
// them those shown with their real duration.
struct IndexTotals {
    std::int32_t NombreSons = 0;
    std::int64_t TailleTotale = 0;
    std::int32_t realClips = 0;
    std::int64_t realBytes = 0;
    double realSeconds = 0.0;
};
// index.html; the sizes of the other pages are read from the HTML folder, where they are.
void GenererIndex(const SiteModel& model, TextWriter& out, const IndexTotals& totals);
// The FTP client's macro file "macros": the removal of every clip that is not published.
void GenererMacros(const SiteModel& model, TextWriter& out);

// The starter pages, written only where the HTML folder has none.
void WriteInfoPage(const SiteModel& model, TextWriter& out);
void WriteEncouragementsPage(const SiteModel& model, TextWriter& out);

}  // namespace zib
