#pragma once
// Plays one clip's WAV file at a time, without blocking: the sound goes to the system's
// sound server while the dialogs stay usable.

#include <QObject>
#include <QString>
#include <memory>

class QSoundEffect;

namespace zib::gui {

class ClipPlayer : public QObject {
    Q_OBJECT

public:
    explicit ClipPlayer(QObject* parent = nullptr);
    ~ClipPlayer() override;

    // Starts playing the WAV file at `path` (a path on disk), stopping what was playing.
    // A file that is missing or whose WAV header cannot be read is refused at once: the
    // reason in French goes to `error` and the result is false.
    bool Jouer(const QString& path, QString& error);
    void Arreter();
    bool EnCours() const;

signals:
    // The clip has played to its end, or was stopped.
    void fini();
    // The sound could not be played (French).
    void echec(const QString& message);

private:
    std::unique_ptr<QSoundEffect> effect_;
    bool started_ = false;  // the sound server has begun playing it
    bool actif_ = false;    // from Jouer until the end, a failure or Arreter
};

}  // namespace zib::gui
