#pragma once
// What the files of a generation are made from, read-only once the run has built it: the
// catalogue's authors and pages, the clips in the order the files need, the two dates that
// decide what each file lists (DateLimite, typed by the webmaster; DateCoupure, from the
// disk selection), the day of the run, the site's settings and the real durations of the
// published clips. No thread, file or lock: the writers are plain functions of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/catalogue/Records.h"
#include "core/generation/ClipTable.h"
#include "core/settings/SiteSettings.h"
#include "core/time/DateTime.h"

namespace zib {

struct SiteModel {
    // The folders (Windows-1252, each ending with "/").
    std::string BaseHTML;
    std::string BaseWAV;
    std::string BaseDB;  // the catalogue's
    SiteSettings site;
    RegionalSettings regional;

    TDateTime DateLimite = 0.0;
    TDateTime DateCoupure = 0.0;
    TDateTime TodaysDate = 0.0;  // the date in the footers
    static constexpr TDateTime DateMin = kDateMin;
    TDateTime DateMax = DateMaxValue();

    std::vector<TAuteurRec> Auteurs;
    std::vector<TPageRec> Pages;
    // Which pages get their files (see ChoosePages); empty: all.
    std::vector<bool> pagesWritten;
    AuthorDates dates;
    // The number of records of Sons.db (the index shows it).
    std::int32_t soundFileCount = 0;

    ClipTable clips;
    // How many clips of TousLesSons are published: the first ones (dated from DateCoupure
    // on).
    std::size_t published = 0;
    // The real durations of the published clips whose WAV files are readable and not of the
    // site's own format (frames / sample rate), by position in Sons.db.
    std::unordered_map<std::uint32_t, double> realDurations;
    // Whether the sound folder holds any entry: a folder missing or empty (a catalogue kept
    // without its clips) costs no attempt per clip. Looked at once, when the model is built.
    bool soundFolderHasEntries = false;

    bool PageWritten(std::size_t j) const { return j >= pagesWritten.size() || pagesWritten[j]; }
    TDateTime DatePremier(std::int32_t i) const {
        return dates.DatePremier[static_cast<std::size_t>(i)];
    }
    TDateTime DateDernier(std::int32_t i) const {
        return dates.DateDernier[static_cast<std::size_t>(i)];
    }
    std::string_view Fichier(const SonEntry& s) const { return clips.Fichier(s); }
    std::string_view Description(const SonEntry& s) const { return clips.Description(s); }
    // Author i's clips, newest first.
    std::span<const SonEntry> SonsParAuteur(std::int32_t i) const { return clips.SonsParAuteur(i); }
    std::optional<double> RealDuration(const SonEntry& s) const {
        if (realDurations.empty()) return std::nullopt;
        const auto it = realDurations.find(s.position);
        if (it == realDurations.end()) return std::nullopt;
        return it->second;
    }

    // Calls `clip(entry)` for every published clip, newest first.
    template <class Clip>
    void ForEachPublished(Clip clip) const {
        const auto all = clips.TousLesSons();
        for (std::size_t k = 0; k < published; ++k) clip(clips.Entries()[all[k]]);
    }
    // Calls `clip(entry)` for every clip of the current pages (see Sent), newest first.
    template <class Clip>
    void ForEachSent(Clip clip) const {
        ForEachPublished([&](const SonEntry& s) {
            if (Sent(s)) clip(s);
        });
    }
    // The clips of the current pages, whose files the upload sends: published and dated
    // before DateMax.
    bool Sent(const SonEntry& s) const {
        return s.DateAjout >= DateCoupure && s.DateAjout < DateMax;
    }
    std::size_t UnpublishedCount() const { return clips.TousLesSons().size() - published; }
    // Calls `name(fichier)` for the file names of the clips that are not published, oldest
    // first.
    template <class Name>
    void ForEachUnpublishedName(Name name) const {
        clips.ForEachOldestName(UnpublishedCount(), name);
    }
};

// Which pages get their files: a page whose stem breaks the rules, or whose ".html" or
// "-old.html" file is already taken (by the index, the news or the archive page, or by an
// earlier page), is not written and is reported (UTF-8, one text each, appended to
// `problems`). A title that breaks the rules is only reported.
std::vector<bool> ChoosePages(const std::vector<TPageRec>& pages,
                              std::vector<std::string>& problems);

}  // namespace zib
