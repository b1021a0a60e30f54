// The real durations of the clips whose WAV files are not of the site's own format.

#include <dirent.h>

#include <cmath>
#include <limits>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Rules.h"
#include "core/generation/GenerationRun.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib {

namespace {

// A name that stays inside the sound folder: not empty, no "/", not "." or "..", no
// control character.
bool NomDansLeDossier(std::string_view fichier) {
    if (fichier.empty() || fichier == "." || fichier == "..") return false;
    for (unsigned char c : fichier)
        if (c == '/' || c < 32 || c == 127) return false;
    return true;
}

// True when the folder has at least one entry besides "." and "..": a sound folder that is
// missing or empty (a catalogue kept without its clips) costs no attempt per clip.
bool DossierOccupe(const std::string& fsPath) {
    DIR* d = ::opendir(fsPath.c_str());
    if (!d) return false;
    bool occupe = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..") {
            occupe = true;
            break;
        }
    }
    ::closedir(d);
    return occupe;
}

}  // namespace

std::optional<double> GenerationRun::DureeReelle(const SonEntry& son) {
    bool occupe;
    {
        std::lock_guard lock(dureesGarde_);
        if (auto it = durees_.find(son.rang); it != durees_.end()) {
            if (std::isnan(it->second)) return std::nullopt;
            return it->second;
        }
        if (dossierSonsOccupe_ < 0)
            dossierSonsOccupe_ = DossierOccupe(ToFsPath(catalogue_.folders.BaseWAV)) ? 1 : 0;
        occupe = dossierSonsOccupe_ == 1;
    }
    // Read without the lock: the other pages go on meanwhile. A clip shown on two pages
    // written at once may be read twice, to the same result.
    double duree = std::numeric_limits<double>::quiet_NaN();
    const std::string_view fichier = Fichier(son);
    WavFacts facts;
    if (occupe && NomDansLeDossier(fichier) &&
        ReadWavFacts(ToFsPath(WavPath(catalogue_.folders.BaseWAV, fichier)), facts) &&
        !facts.IsSiteFormat())
        duree = facts.Duration();
    {
        std::lock_guard lock(dureesGarde_);
        durees_.emplace(son.rang, duree);
    }
    if (std::isnan(duree)) return std::nullopt;
    return duree;
}

}  // namespace zib
