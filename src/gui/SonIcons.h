#pragma once
// The pictures of the sounds dialog's buttons that the other dialogs do not use, drawn in
// code with a normal and a greyed picture each.

#include <QIcon>

namespace zib::gui::icons {

// A red cross (delete the record).
QIcon RedCross();
// A magnifying glass (search).
QIcon MagnifyingGlass();
// A loudspeaker with a green check mark (check the clips).
QIcon SpeakerWithCheck();

}  // namespace zib::gui::icons
