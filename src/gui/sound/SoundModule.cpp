// The module "zibulons-sound.so": the clip player's sound output through Qt Multimedia.

#include <QSoundEffect>
#include <QUrl>

#include "gui/SoundOutput.h"

namespace {

// Holds at most one current effect; Play goes through Stop first, so a replaced clip can no longer
// report events.
class QtSoundOutput : public zib::gui::SoundOutput {
public:
    ~QtSoundOutput() override { Stop(); }

    void Play(const QString& path, Events events) override {
        Stop();
        // A new effect for each clip: its source is read once, asynchronously.
        auto* effect = new QSoundEffect();
        effect_ = effect;
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, events] {
            if (effect->status() == QSoundEffect::Error && events.failed) events.failed();
        });
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect, events] {
            if (effect->isPlaying()) {
                if (events.started) events.started();
            } else if (events.ended) {
                events.ended();
            }
        });
        // Set only after both connections, so that no status change is missed.
        effect->setSource(QUrl::fromLocalFile(path));
        effect->play();
    }

    void Stop() override {
        if (!effect_) return;
        QSoundEffect* old = effect_;
        effect_ = nullptr;
        // Disconnected before stop(), whose playingChanged would otherwise call ended for a sound
        // the caller stopped.
        old->disconnect();
        old->stop();
        // Deletion waits for the event loop, because Stop may be called from inside one of this
        // effect's own signals.
        old->deleteLater();
    }

private:
    QSoundEffect* effect_ = nullptr;
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up as kSoundModuleEntry.
extern "C" __attribute__((visibility("default"))) zib::gui::SoundOutput* zib_new_sound_output() {
    return new QtSoundOutput();
}
