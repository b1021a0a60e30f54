#include "gui/WindowRules.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace zib::gui {

namespace {

constexpr Qt::WindowStates kRefusedStates =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Puts back a window that the window manager minimised, maximised or showed full screen.
class StateRefusal : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !(window->windowState() & kRefusedStates)) return false;
        // After the change is delivered: the window system's state is then the new one, and
        // going back from it maps the window again or drops the maximised state.
        QTimer::singleShot(0, window, [window] {
            // A window closed meanwhile stays closed.
            if (!window->isVisible() || !(window->windowState() & kRefusedStates)) return;
            window->setWindowState(window->windowState() & ~kRefusedStates);
        });
        return false;
    }
};

QMargins FrameMarginsOf(const QWidget* window) {
    if (!window || !window->isVisible()) return {};
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                    frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

// Centres the window again once the window manager has framed it, when the frame is not
// the one it was centred for and the window still stands where it was put.
class CentreWhenFramed : public QObject {
public:
    CentreWhenFramed(QWidget* window, QMargins expected, QPoint placed)
        : QObject(window), window_(window), expected_(expected), placed_(placed) {
        setObjectName(QStringLiteral("centreWhenFramed"));
        window->installEventFilter(this);
    }
    void Update(QMargins expected, QPoint placed) {
        expected_ = expected;
        placed_ = placed;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || (event->type() != QEvent::Move && event->type() != QEvent::Show))
            return false;
        const QMargins actual = FrameMarginsOf(window_);
        if (actual.isNull()) return false;  // not framed yet
        if (actual != expected_ && window_->pos() == placed_) {
            const QScreen* screen =
                window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
            if (screen)
                window_->move(
                    CentredFramePosition(window_->size(), actual, screen->availableGeometry()));
        }
        window_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
    QMargins expected_;
    QPoint placed_;
};

}  // namespace

void RefuseMinimiseAndMaximise(QApplication& app) {
    app.installEventFilter(new StateRefusal(&app));
}

QPoint CentredFramePosition(QSize inside, QMargins frame, QRect area) {
    const int width = inside.width() + frame.left() + frame.right();
    const int height = inside.height() + frame.top() + frame.bottom();
    return QPoint(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

QMargins ExpectedFrameMargins(const QWidget* window) {
    if (const QMargins own = FrameMarginsOf(window); !own.isNull()) return own;
    if (window->parentWidget())
        if (const QMargins m = FrameMarginsOf(window->parentWidget()->window()); !m.isNull())
            return m;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window)
            if (const QMargins m = FrameMarginsOf(other); !m.isNull()) return m;
    return {};
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins frame = ExpectedFrameMargins(window);
    const QPoint placed = CentredFramePosition(window->size(), frame, screen->availableGeometry());
    if (window->testAttribute(Qt::WA_WState_Created)) {
        // A window that exists on the screen's side is placed by its inside: the frame's
        // margins are added here (Qt would add them only once the frame is known).
        window->setGeometry(QRect(placed + QPoint(frame.left(), frame.top()), window->size()));
    } else {
        // Not created yet: the position is the frame's, which the window manager keeps.
        window->move(placed);
    }
    if (!FrameMarginsOf(window).isNull()) return;  // framed: the frame is the one used
    auto* pending = dynamic_cast<CentreWhenFramed*>(window->findChild<QObject*>(
        QStringLiteral("centreWhenFramed"), Qt::FindDirectChildrenOnly));
    if (pending)
        pending->Update(frame, placed);
    else
        new CentreWhenFramed(window, frame, placed);
}

}  // namespace zib::gui
