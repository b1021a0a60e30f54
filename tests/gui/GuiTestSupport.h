#pragma once
// Shared pieces of the GUI tests: a private home and settings folder for every test, the
// recorder of message boxes, catalogue fixtures, the settings store as the program leaves
// it on disk, and helpers that reach and drive the dialogs' controls by name.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordFiles.h"
#include "TempDir.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "gui/Application.h"
#include "gui/MessageBoxes.h"

namespace zibtest {

// A fresh HOME and XDG_CONFIG_HOME and a message-box recorder for the life of one test.
class GuiSandbox {
public:
    GuiSandbox() {
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_.path() / ".config").c_str(), 1);
        zib::gui::SetBoxes(&boxes);
    }
    ~GuiSandbox() { zib::gui::SetBoxes(nullptr); }
    GuiSandbox(const GuiSandbox&) = delete;
    GuiSandbox& operator=(const GuiSandbox&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }
    std::string homeFolder() const { return home_.folder(); }
    std::string storePath() const { return zib::UserSettingsStorePath(); }

    // Writes values into the store file as another run of the program would have.
    void SetStoreValue(const std::string& name, const zib::TRegValue& value) {
        auto store = zib::RegistryStore::Open(storePath());
        QVERIFY2(store->Problem().empty(), store->Problem().c_str());
        zib::TRegFile reg(*store);
        reg.Key = zib::SettingsKey();
        const zib::Status written = reg.WriteValue(name, value);
        QVERIFY2(written.ok(), written.message().c_str());
    }
    // Reads a value back from the store file.
    zib::TRegValue StoreValue(const std::string& name) const {
        auto store = zib::RegistryStore::Open(storePath());
        zib::TRegFile reg(*store);
        reg.Key = zib::SettingsKey();
        return reg.ReadValue(name).value_or(zib::TRegValue());
    }
    std::string StoreText(const std::string& name) const {
        const zib::TRegValue v = StoreValue(name);
        return v.kind() == zib::TRegValue::Text ? v.AsText() : std::string("<not a text>");
    }

    // Texts of the recorded boxes of one kind.
    QStringList Texts(zib::gui::RecordingMessageBoxes::Kind kind) const {
        QStringList out;
        for (const auto& s : boxes.shown)
            if (s.kind == kind) out << s.text;
        return out;
    }

    zib::gui::RecordingMessageBoxes boxes;

private:
    TempDir home_;
};

// Catalogue fixtures: files written through the record classes, then closed.
inline void AddAuthors(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    zib::CAuteurFile file(folder + "Auteurs.db");
    for (int i = 0; i < count; ++i) {
        zib::TAuteurRec rec;
        rec.Page = 0;
        rec.Description = "Auteur " + std::to_string(i);
        QVERIFY(file.AddRecord(rec).ok());
    }
}

inline void AddPage(const std::string& folder, const std::string& stem, const std::string& title) {
    std::filesystem::create_directories(folder);
    zib::CPageFile file(folder + "Pages.db");
    zib::TPageRec rec;
    rec.Emplacement = stem;
    rec.Titre = title;
    QVERIFY(file.AddRecord(rec).ok());
}

inline void AddSound(const std::string& folder, int author, const std::string& fileName,
                     zib::TDateTime date, std::int32_t size) {
    std::filesystem::create_directories(folder);
    zib::CSonFile file(folder + "Sons.db", folder);
    zib::TSonRec rec;
    rec.Auteur = author;
    rec.Fichier = fileName;
    rec.Description = "Extrait " + fileName;
    rec.DateAjout = date;
    rec.Taille = size;
    QVERIFY(file.AddRecord(rec).ok());
}

// ---- Driving the dialogs

using Kind = zib::gui::RecordingMessageBoxes::Kind;

// A catalogue dialog's test: a catalogue folder with a "wav/" sub-folder for the clips;
// the message boxes are recorded.
struct Fixture {
    TempDir dir;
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
            const char* k = s.kind == Kind::Plain              ? "plain"
                            : s.kind == Kind::Information      ? "info"
                            : s.kind == Kind::Error            ? "error"
                            : s.kind == Kind::Question         ? "question"
                            : s.kind == Kind::GenerationReport ? "report"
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

}  // namespace zibtest

// A Qt Test main over the program's own application object.
#define ZIB_GUI_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                         \
        zib::gui::Application app(argc, argv);                \
        zib::gui::LoadQtFrenchTexts(app);                     \
        zib::gui::SetUpApplication(app, zib::SiteSettings{}); \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
