// The pages, authors and sounds dialogs opened from the main window's buttons: the status
// line after each, and the dialogs following the catalogue files the window reopens.

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/AuteurDialog.h"
#include "gui/MainWindow.h"
#include "gui/PageDialog.h"
#include "gui/SonDialog.h"

using zib::gui::TFormAuteur;
using zib::gui::TFormMain;
using zib::gui::TFormPage;
using zib::gui::TFormSon;
using zibtest::Click;
using zibtest::Text;
using zibtest::Type;

namespace {

const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

// Clicks the main window's button; `inDialog` runs while the modal dialog is open, which
// is then closed from its title bar.
void OpenWith(TFormMain& w, const char* button, const std::function<void(QWidget*)>& inDialog) {
    QWidget* seen = nullptr;
    QTimer::singleShot(0, [&] {
        seen = QApplication::activeModalWidget();
        if (!seen) return;
        inDialog(seen);
        seen->close();
    });
    w.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    QVERIFY2(seen, button);
}

}  // namespace

class CatalogueDialogsMainTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }

private slots:
    void init() { sandbox = std::make_unique<zibtest::GuiSandbox>(); }
    void cleanup() { sandbox.reset(); }

    // The pages dialog leaves the status line alone; the authors and sounds dialogs
    // refresh it with the counts they changed.
    void statusLineAfterEachDialog() {
        zibtest::AddAuthors(DB(), 2);
        TFormMain w(kFrench);
        QVERIFY(w.StartupComplete());
        TFormPage page(w.catalogue(), &w);
        TFormAuteur author(w.catalogue(), &w);
        TFormSon clip(w.catalogue(), w.regional(), &w);
        TFormMain::Dialogs d;
        d.FormPage = &page;
        d.FormAuteur = &author;
        d.FormSon = &clip;
        w.AttachDialogs(d);
        w.show();
        QCOMPARE(w.StatusText(), QStringLiteral("0 extrait et 2 zibulons"));

        w.SetStatusText(QStringLiteral("avant"));
        OpenWith(w, "bPages", [](QWidget* dlg) {
            QCOMPARE(dlg->objectName(), QStringLiteral("FormPage"));
            Click(dlg, "sbAjouter");
            Type(dlg, "editEmplacement", "perso");
            Type(dlg, "editTitre", "Personnages");
            Click(dlg, "sbValider");
        });
        QCOMPARE(w.catalogue().PageFile->Count(), 1);
        QCOMPARE(w.StatusText(), QStringLiteral("avant"));

        OpenWith(w, "bAuteurs", [](QWidget* dlg) {
            QCOMPARE(dlg->objectName(), QStringLiteral("FormAuteur"));
            Click(dlg, "sbAjouter");
            Type(dlg, "editDescription", "Kiro");
            Click(dlg, "sbValider");
        });
        QCOMPARE(w.StatusText(), QStringLiteral("0 extrait et 3 zibulons"));

        OpenWith(w, "bSons", [](QWidget* dlg) {
            QCOMPARE(dlg->objectName(), QStringLiteral("FormSon"));
            Click(dlg, "sbAjouter");
            zibtest::Child<QComboBox>(dlg, "cbAuteur")->setCurrentIndex(2);
            Type(dlg, "editFichier", "kiro.wav");
            Type(dlg, "editDescription", "Bonjour");
            Click(dlg, "sbValider");
        });
        QCOMPARE(w.StatusText(), QStringLiteral("1 extrait et 3 zibulons"));
        QVERIFY(sandbox->boxes.shown.isEmpty());
        w.AttachDialogs({});
    }

    // The dialogs use the catalogue files the main window holds at the time: after the
    // files are reopened from another folder, the same dialog shows the new catalogue.
    void dialogsFollowReopenedFiles() {
        zibtest::AddPage(DB(), "un", "Un");
        const std::string other = sandbox->homeFolder() + "autre/";
        zibtest::AddPage(other, "deux", "Deux");
        TFormMain w(kFrench);
        QVERIFY(w.StartupComplete());
        TFormPage page(w.catalogue(), &w);
        TFormMain::Dialogs d;
        d.FormPage = &page;
        w.AttachDialogs(d);
        w.show();
        QString shown;
        OpenWith(w, "bPages", [&](QWidget* dlg) { shown = Text(dlg, "editEmplacement"); });
        QCOMPARE(shown, QStringLiteral("un"));
        w.folders().BaseDB = other;
        w.catalogue().Reopen();
        OpenWith(w, "bPages", [&](QWidget* dlg) { shown = Text(dlg, "editEmplacement"); });
        QCOMPARE(shown, QStringLiteral("deux"));
        w.AttachDialogs({});
    }
};

ZIB_GUI_TEST_MAIN(CatalogueDialogsMainTest)
#include "CatalogueDialogsMainTest.moc"
