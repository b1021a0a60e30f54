// winprobe: a library preloaded (LD_PRELOAD) into a Qt Widgets program to time its start-up
// from the outside, the program itself unchanged.
//
// Environment:
//   ZIB_T0            the launch time in microseconds since the epoch (bash:
//                     ZIB_T0=${EPOCHREALTIME/[.,]/} PROGRAM), taken before the process starts
//   ZIB_PROBE_OUT     file to which the figures are appended (default: standard error)
//   ZIB_PROBE_BUTTONS buttons of the first window to click one after the other once it is
//                     shown, by object name, separated by commas: the time from each click
//                     to the first showing of the window it opens is written, the window is
//                     then closed (reject) and the next button clicked
//
// Lines written: "shown MICROSECONDS" (launch to the first Show event of a top-level
// window), then "open NAME MICROSECONDS" per button. The program then quits.

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProbeReport.h"

namespace {

long long NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Probe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return false;
        if (!main_) {
            main_ = widget;
            const char* t0 = std::getenv("ZIB_T0");
            Report("shown " + std::to_string(t0 ? NowMicros() - std::atoll(t0) : -1));
            const char* buttons = std::getenv("ZIB_PROBE_BUTTONS");
            if (buttons) buttons_ = QString::fromUtf8(buttons).split(',', Qt::SkipEmptyParts);
            QTimer::singleShot(0, this, [this] { Next(); });
        } else if (widget != main_ && clicked_ >= 0) {
            Report("open " + current_.toStdString() + " " + std::to_string(NowMicros() - clicked_));
            clicked_ = -1;
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                QTimer::singleShot(0, dialog, &QDialog::reject);
            else
                QTimer::singleShot(0, widget, &QWidget::close);
        }
        return false;
    }

private:
    // Clicks the next button (its dialog runs a loop of its own until closed), or quits.
    void Next() {
        while (!buttons_.isEmpty()) {
            current_ = buttons_.takeFirst();
            auto* button = main_->findChild<QPushButton*>(current_);
            if (!button) {
                Report("open " + current_.toStdString() + " absent");
                continue;
            }
            clicked_ = NowMicros();
            button->click();  // returns once the dialog is closed
        }
        QCoreApplication::quit();
    }

    QWidget* main_ = nullptr;
    QStringList buttons_;
    QString current_;
    long long clicked_ = -1;
};

void Install() { QCoreApplication::instance()->installEventFilter(new Probe); }

__attribute__((constructor)) void Register() { qAddPreRoutine(Install); }

}  // namespace
