/*
 * Plays one WAV file at a time through an output created by a module loaded at run time. Jouer
 * stops the previous sound, checks the file, loads the output on first use and gives it callbacks.
 * active_ and started_ tell those callbacks whether an event still counts; fini is emitted when a
 * sound ends, fails or is stopped.
 */
#include "gui/ClipPlayer.h"

#include <dlfcn.h>

#include <string>
#include <utility>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/util/Posix.h"
#include "gui/SoundOutput.h"

namespace zib::gui {

namespace {

std::string& ModulePath() {
    static std::string path;
    return path;
}

}  // namespace

// Has an effect only until the module is loaded; an empty path means the default one in the
// program's folder.
void SetSoundModulePath(std::string path) { ModulePath() = std::move(path); }

std::unique_ptr<SoundOutput> LoadSoundOutput(QString& error) {
    // Kept after the first success; after a failure it stays null and the next call tries again.
    static NewSoundOutput entry = nullptr;
    if (!entry) {
        const std::string path =
            ModulePath().empty() ? CodeFolder() + kSoundModuleName : ModulePath();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* why = module ? nullptr : ::dlerror();
        if (module) entry = reinterpret_cast<NewSoundOutput>(::dlsym(module, kSoundModuleEntry));
        if (!entry) {
            error = QStringLiteral(
                        "Le son ne peut pas être joué : le module de lecture « %1 » "
                        "n'a pas pu être chargé (%2).")
                        .arg(QString::fromStdString(path),
                             why ? QString::fromLocal8Bit(why)
                                 : QStringLiteral("il ne contient pas la lecture"));
            return nullptr;
        }
    }
    return std::unique_ptr<SoundOutput>(entry());
}

ClipPlayer::ClipPlayer(QObject* parent) : QObject(parent) {}

ClipPlayer::~ClipPlayer() = default;

bool ClipPlayer::Jouer(const QString& path, QString& error) {
    // Comes first, so the previous sound's fini is emitted even if the new file is then refused.
    Arreter();
    WavFacts facts;
    if (Status st = ReadWavFacts(path.toStdString(), facts); !st) {
        error = QStringLiteral("Le son ne peut pas être joué (%1) : %2")
                    .arg(path, QString::fromStdString(st.message()));
        return false;
    }
    if (!output_) {
        output_ = LoadSoundOutput(error);
        if (!output_) return false;
    }
    // Set before Play, so that callbacks run during that call see the new state.
    started_ = false;
    active_ = true;
    SoundOutput::Events events;
    events.started = [this] { started_ = true; };
    events.ended = [this] {
        // An end reported before this sound has started is ignored.
        if (started_ && active_) {
            started_ = false;
            active_ = false;
            emit fini();
        }
    };
    events.failed = [this, path] {
        if (!active_) return;
        started_ = false;
        active_ = false;
        emit failure(
            QStringLiteral("Le son ne peut pas être joué (%1) : le fichier n'a pas pu être lu.")
                .arg(path));
        emit fini();
    };
    output_->Play(path, std::move(events));
    return true;
}

bool ClipPlayer::JouerClip(const std::string& baseWav, const std::string& fileName,
                           QString& error) {
    return Jouer(QString::fromStdString(ToFsPath(WavPath(baseWav, fileName))), error);
}

void ClipPlayer::Arreter() {
    if (!output_) return;
    // The flags are cleared before Stop, so an end or failure it reports is ignored and fini is
    // emitted once.
    const bool wasPlaying = active_;
    started_ = false;
    active_ = false;
    output_->Stop();
    if (wasPlaying) emit fini();
}

bool ClipPlayer::EnCours() const { return active_; }

}  // namespace zib::gui
