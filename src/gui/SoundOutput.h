#pragma once
// The sound output of the clip player. It lives in a module of its own,
// "zibulons-sound.so", beside the windows' module, loaded the first time a clip is played:
// Qt Multimedia and the sound server's libraries (some twenty of them) are then not loaded
// at every start of the window, only when the webmaster listens to a clip.

#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace zib::gui {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // What happens to the sound being played, told from the event loop.
    struct Events {
        std::function<void()> started;  // the sound server began playing it
        std::function<void()> ended;    // it stopped playing (after it started)
        std::function<void()> failed;   // it could not be read or played
    };
    // Starts playing the WAV file at `path` (a path on disk), stopping what was playing.
    virtual void Play(const QString& path, Events events) = 0;
    // Stops the sound; no event of it comes afterwards.
    virtual void Stop() = 0;
};

// The module's entry: a new output, owned by the caller.
using NewSoundOutput = SoundOutput* (*)();
inline constexpr const char* kSoundModuleName = "zibulons-sound.so";
inline constexpr const char* kSoundModuleEntry = "zib_new_sound_output";

// Where the module is when it is not beside the windows' code: for programs that link that
// code in instead of loading the windows' module (the tests). Set before the first clip.
void SetSoundModulePath(std::string path);

// Loads the module (once) and makes an output; null, with the French reason in `error`,
// when the module cannot be found or loaded.
std::unique_ptr<SoundOutput> LoadSoundOutput(QString& error);

}  // namespace zib::gui
