// "Réglages du site": the dialog's checks, and the main window that opens it, saves the
// settings, follows them in its captions and sees another program's changes.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "GuiTestSupport.h"
#include "core/settings/SiteConfig.h"
#include "gui/MainWindow.h"
#include "gui/SiteDialog.h"

using zib::gui::TFormMain;
using zib::gui::TFormSite;
using Kind = zib::gui::RecordingMessageBoxes::Kind;

namespace {

// Passed to each main window built here, so that its captions follow French rules whatever the
// locale of the machine.
const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

// Fields are found by object name, "edit" followed by the setting's own name: "Serveur" gives
// editServeur, the same "Serveur" that SetSiteField takes. The name must exist, since findChild
// gives null otherwise and the callers dereference the result at once.
QLineEdit* Edit(QWidget* w, const char* setting) {
    return w->findChild<QLineEdit*>(QStringLiteral("edit") + QLatin1String(setting));
}

// Runs `inDialog` on the modal dialog that `open` shows.
void WhileOpen(const std::function<void()>& open, const std::function<void(TFormSite*)>& inDialog) {
    // Tells whether the callback ran on a site dialog. Without it a button that opens nothing
    // would let the test pass with none of the checks inside executed.
    bool seen = false;
    // Queued before open(), because open() does not return while the modal dialog is up; the timer
    // then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormSite*>(QApplication::activeModalWidget());
        if (!d) return;
        seen = true;
        inDialog(d);
        // A check that fails inside inDialog leaves it early with the dialog still up. Rejecting
        // it here lets open() return instead of blocking the run.
        if (d->isVisible()) d->reject();
    });
    open();
    QVERIFY(seen);
}

void ClickOk(TFormSite* d) { d->findChild<QPushButton*>(QStringLiteral("bOK"))->click(); }

// The settings file changed by another program, as `zibulons site --set` does.
void SetFromElsewhere(const std::string& name, const std::string& value) {
    // A store of its own, apart from the window's, so the window can learn of the change only
    // through the settings file.
    auto store = zib::OpenUserSettingsStore();
    QVERIFY(store->Problem().empty());
    zib::SiteSettings site = zib::ReadSiteSettings(*store);
    // Copied before SetSiteField changes `site` in place: WriteSiteSettings is given the new state
    // and the one it started from.
    const zib::SiteSettings before = site;
    QVERIFY(zib::SetSiteField(site, name, value).ok());
    QVERIFY(zib::WriteSiteSettings(*store, site, before).ok());
}

// Opens the store anew on each call, so a test compares what was written and not what a window
// holds in memory.
zib::SiteSettings Stored() { return zib::ReadSiteSettings(*zib::OpenUserSettingsStore()); }

}  // namespace

// Qt Test calls init() before each test function and cleanup() after it. The dialogs and windows
// are locals of the test functions, so they are gone before the sandbox they run in is released.
class SiteDialogTest : public QObject {
    Q_OBJECT
    std::unique_ptr<zibtest::GuiSandbox> sandbox;

private slots:
    void init() { sandbox = std::make_unique<zibtest::GuiSandbox>(); }
    // Released here and not by the next init(): the assignment there builds the new sandbox before
    // it destroys the old one, and two would exist for a moment.
    void cleanup() { sandbox.reset(); }

    void dialogShowsChecksAndWarnsAboutPlainFtp() {
        TFormSite d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Réglages du site"));
        zib::SiteSettings site;
        site.server = "sftp://ftp.free.fr";
        d.setSettings(site);
        QCOMPARE(Edit(&d, "Serveur")->text(), QStringLiteral("sftp://ftp.free.fr"));
        // Only the server was set above, so this is the budget of default-constructed settings.
        QCOMPARE(Edit(&d, "BudgetDisque")->text(), QStringLiteral("9909043"));
        auto* plain = d.findChild<QLabel*>(QStringLiteral("labelClair"));
        // isHidden() and not isVisible(): the dialog is not shown yet, and a child of an unshown
        // window is not visible whatever its own state.
        QVERIFY(plain->isHidden());
        Edit(&d, "Serveur")->setText(QStringLiteral("ftp://ftp.free.fr"));
        QVERIFY(!plain->isHidden());

        // Refused values: a French message naming the field, the field focused, nothing taken.
        struct Case {
            const char* setting;
            const char* value;
            const char* label;
        } cases[] = {
            {"AdresseWebmestre", "moi", "Adresse électronique du webmestre"},
            {"SiteAmi2", "www.sans-schema.fr", "Deuxième autre site"},
            {"Serveur", "ftp.free.fr:0", "Serveur"},
            {"BudgetDisque", "beaucoup", "Budget disque"},
        };
        d.show();
        for (const Case& c : cases) {
            // Puts the good values back first. Otherwise the previous case's bad value would still
            // be in its field and could be the one reported.
            d.setSettings(site);
            sandbox->boxes.shown.clear();
            Edit(&d, c.setting)->setText(QString::fromUtf8(c.value));
            QVERIFY(!d.Validate());
            QCOMPARE(sandbox->boxes.shown.size(), 1);
            QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Plain);
            QCOMPARE(sandbox->boxes.shown[0].caption, QStringLiteral("Erreur"));
            QVERIFY2(sandbox->boxes.shown[0].text.startsWith(QString::fromUtf8(c.label)),
                     qPrintable(sandbox->boxes.shown[0].text));
            // QWidget::focusWidget() gives the child that holds the focus within this dialog, so
            // the check does not need the window to be active.
            QCOMPARE(d.focusWidget(), Edit(&d, c.setting));
            QCOMPARE(d.settings(), site);
        }
        d.setSettings(site);
        Edit(&d, "Identifiant")->setText(QStringLiteral("  moi  "));
        QVERIFY(d.Validate());
        QCOMPARE(d.settings().login, std::string("moi"));
    }

    // The budget as the webmaster writes it, with what the dialog understood shown under it;
    // a host without a scheme is reached over FTP with TLS, as the guide says.
    void budgetFormsAndBareHost() {
        TFormSite d;
        d.setSettings(zib::SiteSettings{});
        auto* meaning = d.findChild<QLabel*>(QStringLiteral("labelBudget"));
        QVERIFY(meaning);
        const QString nbsp(QChar(0x00A0));
        // Mo counts 1024 x 1024 bytes: 9909043 / 1048576 is 9.45 to two decimals. The thousands
        // are parted by no-break spaces, hence the string built by hand.
        QCOMPARE(meaning->text(), "soit 9" + nbsp + "909" + nbsp + "043 octets (9,45 Mo)");
        struct Case {
            const char* typed;
            std::int64_t bytes;
        } cases[] = {{"9,45 Mo", 9909043},
                     {"10 Mo", 10485760},
                     {"9909043", 9909043},
                     {"9 909 043", 9909043},
                     {"512 ko", 524288}};
        // The units are powers of 1024, so 512 ko is 512 x 1024 = 524288 and 10 Mo is 10485760.
        // The default budget is put back before each form; the meaning label must change on
        // typing, before Validate() runs.
        for (const Case& c : cases) {
            d.setSettings(zib::SiteSettings{});
            Edit(&d, "BudgetDisque")->setText(QString::fromUtf8(c.typed));
            QVERIFY2(meaning->text().startsWith(QStringLiteral("soit ")), c.typed);
            QVERIFY2(d.Validate(), c.typed);
            QCOMPARE(d.settings().diskBudget, c.bytes);
        }
        Edit(&d, "BudgetDisque")->setText(QStringLiteral("9,45 Mi"));
        QVERIFY(meaning->text().startsWith(QStringLiteral("taille non reconnue")));
        QVERIFY(!d.Validate());

        d.setSettings(zib::SiteSettings{});
        Edit(&d, "Serveur")->setText(QStringLiteral("ftp.mon-hebergeur.fr"));
        QVERIFY(d.Validate());
        QCOMPARE(d.settings().server, std::string("ftps://ftp.mon-hebergeur.fr"));
    }

    void windowOpensTheDialogAndFollowsTheSettings() {
        TFormMain w(kFrench);
        w.show();
        // The geometry below is compared to the pixel, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* button = w.findChild<QPushButton*>(QStringLiteral("bReglages"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("&Réglages"));
        QCOMPARE(button->geometry(), QRect(353, 64, 58, 25));

        // A bad value first: refused, the dialog stays open; then good ones, saved on OK.
        WhileOpen([&] { button->click(); },
                  [&](TFormSite* d) {
                      // The public address is entered without a scheme: this one is refused, while
                      // "zibulons.free.fr/kiro/" is taken further down.
                      Edit(d, "AdressePublique")->setText(QStringLiteral("http://x.fr/"));
                      ClickOk(d);
                      QVERIFY(d->isVisible());
                      QCOMPARE(sandbox->Texts(Kind::Plain).size(), 1);
                      Edit(d, "AdressePublique")->setText(QStringLiteral("zibulons.free.fr/kiro/"));
                      Edit(d, "DomaineHebergeur")->setText(QStringLiteral("free.fr"));
                      Edit(d, "Serveur")->setText(QStringLiteral("ftps://ftpperso.free.fr"));
                      ClickOk(d);
                      QVERIFY(!d->isVisible());
                  });
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Générateur du site des zibulons (zibulons.free.fr/kiro/)"));
        QCOMPARE(zib::gui::ApplicationTitle(),
                 QStringLiteral("Générateur du site des zibulons sur free.fr (kwo)"));
        // Both places are checked: the settings file and the copy the window keeps.
        QCOMPARE(Stored().server, std::string("ftps://ftpperso.free.fr"));
        QCOMPARE(w.site().server, std::string("ftps://ftpperso.free.fr"));

        // Cancel keeps everything.
        WhileOpen([&] { button->click(); },
                  [&](TFormSite* d) {
                      QCOMPARE(Edit(d, "DomaineHebergeur")->text(), QStringLiteral("free.fr"));
                      Edit(d, "DomaineHebergeur")->setText(QStringLiteral("autre.fr"));
                      d->findChild<QPushButton*>(QStringLiteral("bAnnuler"))->click();
                  });
        QCOMPARE(Stored().hostingDomain, std::string("free.fr"));

        // Alt+R is its access key.
        QCOMPARE(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
        // The title belongs to the whole process and the save above changed it. Default settings
        // bring back the neutral title for the tests that follow.
        zib::gui::SetApplicationTitle(QString::fromStdString(zib::ApplicationTitle({})));
    }

    // `zibulons site --set` while the window is open: the window shows the new values at
    // its next activation and when the dialog opens, and closing the window loses nothing.
    void changesFromAnotherProgramAreShownAndKept() {
        // Held by pointer so that the test can destroy the window midway and look at what its
        // shutdown leaves in the file.
        auto w = std::make_unique<TFormMain>(kFrench);
        QVERIFY(w->StartupComplete());
        SetFromElsewhere("AdressePublique", "zibulons.free.fr/");
        QEvent activate(QEvent::ActivationChange);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Sent by hand once the window is known to be active, so its handler runs at least once in
        // that state whatever events the platform delivered.
        QApplication::sendEvent(w.get(), &activate);
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Générateur du site des zibulons (zibulons.free.fr/)"));

        SetFromElsewhere("Serveur", "sftp://sftp.free.fr");
        WhileOpen([&] { w->findChild<QPushButton*>(QStringLiteral("bReglages"))->click(); },
                  [&](TFormSite* d) {
                      QCOMPARE(Edit(d, "Serveur")->text(), QStringLiteral("sftp://sftp.free.fr"));
                      // Meanwhile the command line changes another value...
                      SetFromElsewhere("Identifiant", "moi");
                      Edit(d, "AdresseWebmestre")->setText(QStringLiteral("moi@free.fr"));
                      ClickOk(d);
                  });
        // ...which the dialog's save keeps, as does the window's shutdown.
        w.reset();
        // Read after w.reset(), so anything the window writes while closing is already in the
        // file.
        const zib::SiteSettings s = Stored();
        QCOMPARE(s.login, std::string("moi"));
        QCOMPARE(s.webmasterEmail, std::string("moi@free.fr"));
        QCOMPARE(s.server, std::string("sftp://sftp.free.fr"));
        QCOMPARE(s.publicAddress, std::string("zibulons.free.fr/"));
        QCOMPARE(sandbox->StoreText("BaseDB"), sandbox->homeFolder() + "kiro/generateur/");
        zib::gui::SetApplicationTitle(QString::fromStdString(zib::ApplicationTitle({})));
    }
};

ZIB_GUI_TEST_MAIN(SiteDialogTest)
#include "SiteDialogTest.moc"
