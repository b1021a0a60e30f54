#pragma once
// Rules every window of the program keeps under a window manager: a title bar with a close
// box only (the sounds and order dialogs with their system menu), no window that can be
// minimised or maximised, and centred windows centred by their frame, not their inside.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

class QApplication;
class QWidget;

namespace zib::gui {

// The title bar of a fixed dialog: a close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kCloseBoxOnly =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
// The same with the system menu (the window's menu in the title bar).
inline constexpr Qt::WindowFlags kSystemMenuOnly = kCloseBoxOnly | Qt::WindowSystemMenuHint;

// Makes the program refuse to minimise, maximise or show full screen any of its windows:
// when the window manager does it anyway (a window manager may keep its buttons whatever
// the hints say, and minimise a whole program from one modal dialog), the window is put
// back as it was at once. Installed once on the application object.
void RefuseMinimiseAndMaximise(QApplication& app);

// Where the frame's top-left corner goes for a frame of `frame` margins around an inside of
// `inside` to stand in the middle of `area` (the screen's available area).
QPoint CentredFramePosition(QSize inside, QMargins frame, QRect area);

// The margins of the frame the window manager puts around `window`: its own once it is
// framed; until then those of another framed window of the program (its parent's first),
// which has the same decorations; none when no window is framed yet.
QMargins ExpectedFrameMargins(const QWidget* window);

// Centres `window` on its screen by its frame. When the frame is not known yet (the first
// window of the program), the window is centred again as soon as the window manager has
// framed it, unless it was moved meanwhile.
void CentreOnScreen(QWidget* window);

}  // namespace zib::gui
