#include "gui/ClipPlayer.h"

#include <QSoundEffect>
#include <QUrl>

#include "core/audio/WavInfo.h"

namespace zib::gui {

ClipPlayer::ClipPlayer(QObject* parent) : QObject(parent) {}

ClipPlayer::~ClipPlayer() = default;

bool ClipPlayer::Jouer(const QString& path, QString& error) {
    Arreter();
    WavFacts facts;
    if (Status st = ReadWavFacts(path.toStdString(), facts); !st) {
        error = QStringLiteral("Le son ne peut pas être joué (%1) : %2")
                    .arg(path, QString::fromStdString(st.message()));
        return false;
    }
    // A new effect for each clip: its source is read once, asynchronously.
    effect_ = std::make_unique<QSoundEffect>();
    started_ = false;
    actif_ = true;
    QSoundEffect* effect = effect_.get();
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect, path] {
        if (effect != effect_.get()) return;
        if (effect->status() == QSoundEffect::Error && actif_) {
            started_ = false;
            actif_ = false;
            emit echec(QStringLiteral("Le son ne peut pas être joué (%1) : le fichier n'a pas pu "
                                      "être lu.")
                           .arg(path));
            emit fini();
        }
    });
    connect(effect, &QSoundEffect::playingChanged, this, [this, effect] {
        if (effect != effect_.get()) return;
        if (effect->isPlaying()) {
            started_ = true;
        } else if (started_ && actif_) {
            started_ = false;
            actif_ = false;
            emit fini();
        }
    });
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
    return true;
}

void ClipPlayer::Arreter() {
    if (!effect_) return;
    const bool wasPlaying = actif_;
    std::unique_ptr<QSoundEffect> old = std::move(effect_);
    started_ = false;
    actif_ = false;
    old->stop();
    old.release()->deleteLater();
    if (wasPlaying) emit fini();
}

bool ClipPlayer::EnCours() const { return actif_; }

}  // namespace zib::gui
