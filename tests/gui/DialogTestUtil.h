#pragma once
// Shared pieces of the catalogue dialog tests: a catalogue in a temporary folder, the
// message-box recorder, and helpers to reach and drive the dialogs' controls by name.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <QtTest>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Cp1252.h"
#include "gui/MessageBoxes.h"

namespace dlgtest {

using Kind = zib::gui::RecordingMessageBoxes::Kind;

// Catalogue folder with a "wav/" sub-folder for the clips; the message boxes are recorded.
struct Fixture {
    zibtest::TempDir dir;
    zib::Catalogue cat;
    zib::gui::RecordingMessageBoxes boxes;

    explicit Fixture(zib::Access access = zib::Access::ReadWrite) : cat(access) {
        std::filesystem::create_directory(dir.path() / "wav");
        cat.folders = {dir.folder(), dir.folder() + "wav/", dir.folder()};
        zib::gui::SetBoxes(&boxes);
    }
    ~Fixture() { zib::gui::SetBoxes(nullptr); }

    std::string db(const std::string& name) const { return dir.file(name); }
    std::string wav(const std::string& name) const { return cat.folders.BaseWAV + name; }

    // Messages recorded so far, as "kind|caption|text" for compact comparisons.
    QStringList Shown() const {
        QStringList out;
        for (const auto& s : boxes.shown) {
            const char* k = s.kind == Kind::Plain         ? "plain"
                            : s.kind == Kind::Information ? "info"
                            : s.kind == Kind::Error       ? "error"
                                                          : "app";
            out << QString::fromLatin1(k) + "|" + s.caption + "|" + s.text;
        }
        return out;
    }
};

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* c = parent->findChild<T*>(QString::fromLatin1(name));
    if (!c) throw std::runtime_error(std::string("no control named ") + name);
    return c;
}

inline void Click(QWidget* dialog, const char* button) {
    QTest::mouseClick(Child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

inline QLineEdit* Edit(QWidget* dialog, const char* name) { return Child<QLineEdit>(dialog, name); }

inline void Type(QWidget* dialog, const char* name, const QString& text) {
    QLineEdit* e = Edit(dialog, name);
    e->clear();
    // Typed key by key; characters beyond ASCII have no key of their own in QTest.
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClicks(e, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline QString Text(QWidget* dialog, const char* name) { return Edit(dialog, name)->text(); }

// Shows the dialog and waits until it is the active window (focus moves need it).
inline bool ShowActive(QWidget* dialog) {
    dialog->show();
    dialog->activateWindow();
    return QTest::qWaitForWindowActive(dialog);
}

// The records of a catalogue file, as another reader finds them on disk (sizes as
// stored: the WAV folder given to the reader does not exist).
template <class File, class... Extra>
std::vector<typename File::Record> ReadAll(const std::string& path, Extra... extra) {
    std::vector<typename File::Record> out;
    File f(path, extra..., zib::Access::ReadOnly);
    f.First();
    for (std::int32_t i = 0; i < f.Count(); ++i) {
        typename File::Record r;
        f.GetRecord(r);
        out.push_back(r);
        f.Next();
    }
    return out;
}
inline std::vector<zib::TPageRec> Pages(const std::string& path) {
    return ReadAll<zib::CPageFile>(path);
}
inline std::vector<zib::TAuteurRec> Auteurs(const std::string& path) {
    return ReadAll<zib::CAuteurFile>(path);
}
inline std::vector<zib::TSonRec> Sons(const std::string& path) {
    return ReadAll<zib::CSonFile>(path, std::string("/nonexistent-zib-folder/"));
}

inline QString U(const std::string& cp1252) {
    return QString::fromStdString(zib::Cp1252ToUtf8(cp1252));
}

}  // namespace dlgtest
