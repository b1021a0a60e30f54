#pragma once
// Plays one clip's WAV file at a time, without blocking: the sound goes to the system's
// sound server while the dialogs stay usable. The sound output is a module loaded at the
// first clip played (see SoundOutput.h).

#include <QObject>
#include <QString>
#include <memory>
#include <string>

namespace zib::gui {

class SoundOutput;

class ClipPlayer : public QObject {
    Q_OBJECT

public:
    explicit ClipPlayer(QObject* parent = nullptr);
    ~ClipPlayer() override;

    // Starts playing the WAV file at `path` (a path on disk), stopping what was playing.
    // A file that is missing or whose WAV header cannot be read is refused at once: the
    // reason in French goes to `error` and the result is false.
    bool Jouer(const QString& path, QString& error);
    // The same for the clip file `fileName` (Windows-1252) of the sound folder `baseWav`.
    bool JouerClip(const std::string& baseWav, const std::string& fileName, QString& error);
    void Arreter();
    bool EnCours() const;

signals:
    // The clip has played to its end, or was stopped.
    void fini();
    // The sound could not be played (French).
    void failure(const QString& message);

private:
    std::unique_ptr<SoundOutput> output_;  // loaded at the first clip played
    bool started_ = false;                 // the sound server has begun playing it
    bool active_ = false;                  // from Jouer until the end, a failure or Arreter
};

}  // namespace zib::gui
