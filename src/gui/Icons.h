#pragma once
// The pictures of the program's buttons, drawn in code. Each icon holds a normal and a
// greyed picture (QIcon::Normal and QIcon::Disabled), so a disabled button shows it grey.

#include <QIcon>

namespace zib::gui::icons {

// A pencil (the small buttons of the paths dialog).
QIcon Pencil();
// A red arrow pointing left (previous record).
QIcon RedArrowLeft();
// A red arrow pointing right (next record).
QIcon RedArrowRight();
// A sheet of paper with a red arrow (add a record).
QIcon SheetWithRedArrow();
// A red check mark (validate).
QIcon RedCheck();
// A large blue arrowhead pointing left (first / move left).
QIcon BlueArrowheadLeft();
// A large blue arrowhead pointing right (last / move right).
QIcon BlueArrowheadRight();
// A red cross (delete the record).
QIcon RedCross();
// A magnifying glass (search).
QIcon MagnifyingGlass();
// A loudspeaker with a green check mark (check the clips).
QIcon SpeakerWithCheck();
// The program's own icon (window icon; the desktop gets the same picture as zibulons.svg).
QIcon Application();

}  // namespace zib::gui::icons
