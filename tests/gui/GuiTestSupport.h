#pragma once
// Shared pieces of the GUI tests: a private home and settings folder for every test, the
// recorder of message boxes, catalogue fixtures and the settings store as the program
// leaves it on disk.

#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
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
        std::string problem;
        auto store = zib::RegistryStore::Open(storePath(), problem);
        QVERIFY2(problem.empty(), problem.c_str());
        zib::TRegFile reg(*store);
        reg.Key = zib::SettingsKey();
        reg.WriteValue(name, value);
    }
    // Reads a value back from the store file.
    zib::TRegValue StoreValue(const std::string& name) const {
        std::string problem;
        auto store = zib::RegistryStore::Open(storePath(), problem);
        zib::TRegFile reg(*store);
        reg.Key = zib::SettingsKey();
        return reg.ReadValue(name);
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

inline void AddPage(const std::string& folder, const std::string& emplacement,
                    const std::string& titre) {
    std::filesystem::create_directories(folder);
    zib::CPageFile file(folder + "Pages.db");
    zib::TPageRec rec;
    rec.Emplacement = emplacement;
    rec.Titre = titre;
    QVERIFY(file.AddRecord(rec).ok());
}

inline void AddSound(const std::string& folder, int auteur, const std::string& fichier,
                     zib::TDateTime date, std::int32_t taille) {
    std::filesystem::create_directories(folder);
    zib::CSonFile file(folder + "Sons.db", folder);
    zib::TSonRec rec;
    rec.Auteur = auteur;
    rec.Fichier = fichier;
    rec.Description = "Extrait " + fichier;
    rec.DateAjout = date;
    rec.Taille = taille;
    QVERIFY(file.AddRecord(rec).ok());
}

}  // namespace zibtest

// A Qt Test main over the program's own application object.
#define ZIB_GUI_TEST_MAIN(TestClass)                          \
    int main(int argc, char** argv) {                         \
        zib::gui::Application app(argc, argv);                \
        zib::gui::SetUpApplication(app, zib::SiteSettings{}); \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
