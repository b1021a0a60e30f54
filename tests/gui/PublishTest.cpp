// "Publier" from the main window against a real FTP server on 127.0.0.1: the progress, the
// summary and the offer to open the site, the password asked for and kept by a fake
// keyring, a refused password asked again, "Annuler" on a slow upload, a self-signed FTPS
// certificate trusted by its fingerprint, and no trace of the password on disk.

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>

// The servers first: GuiTestSupport.h's Child<T>() would hide SecureServers.h's Child.
// clang-format off
#include "FtpServer.h"
#include "SecureServers.h"
#include "GuiTestSupport.h"
// clang-format on
#include "core/time/DateTime.h"
#include "gui/MainWindow.h"
#include "gui/PasswordKeeper.h"
#include "gui/PublishDialog.h"

using zib::TRegValue;
using zib::gui::TFormMain;
using zib::gui::TFormPublier;
using Kind = zib::gui::RecordingMessageBoxes::Kind;
namespace fs = std::filesystem;

namespace {

const zib::RegionalSettings kFrench = zib::RegionalSettings::French();
const std::string kPassword = "mdp-Zibulons-7391";

// Every file under `folder` whose bytes hold `text`.
QStringList FilesHolding(const fs::path& folder, const std::string& text) {
    QStringList out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (zibtest::ReadFile(it->path().string()).find(text) != std::string::npos)
            out << QString::fromStdString(it->path().string());
    }
    return out;
}

}  // namespace

class PublishTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    std::unique_ptr<zibtest::TempDir> server;  // the server's folder
    std::unique_ptr<zibtest::TempDir> tmp;     // TMPDIR, where the run's script goes
    std::unique_ptr<zib::ScopedClock> clock;
    zib::gui::MemoryPasswordKeeper keyring;
    // The prompts answered: (account, refused).
    QList<QPair<QString, bool>> prompts;
    QString answer = QString::fromStdString(kPassword);
    QList<QUrl> opened;

    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }
    std::string HTML() const { return sandbox->homeFolder() + "kiro/"; }
    std::string WAV() const { return sandbox->homeFolder() + "sons/"; }

    // One page, one author, two published clips (the second one `bigSize` bytes) and an
    // old one no longer published, for the server and login of the settings ("" keeps the
    // example server).
    void MakeSite(const std::string& serverSetting, std::size_t bigSize = 5000) {
        zibtest::AddPage(DB(), "page1", "Page un");
        zibtest::AddAuthors(DB(), 1);
        // The old clip's recorded size takes it out of the disk budget.
        zibtest::AddSound(DB(), 0, "vieux.wav", zib::EncodeDateTime(2023, 1, 1, 12, 0, 0), 9905000);
        zibtest::AddSound(DB(), 0, "a.wav", zib::EncodeDateTime(2024, 3, 1, 12, 0, 0), 1000);
        zibtest::AddSound(DB(), 0, "gros.wav", zib::EncodeDateTime(2024, 3, 10, 9, 0, 0),
                          static_cast<std::int32_t>(bigSize));
        fs::create_directories(WAV());
        zibtest::WriteFile(WAV() + "vieux.wav", std::string(10, 'v'));
        zibtest::WriteFile(WAV() + "a.wav", std::string(1000, 'a'));
        zibtest::WriteFile(WAV() + "gros.wav", std::string(bigSize, 'g'));
        if (serverSetting.empty()) return;
        sandbox->SetStoreValue("Serveur", TRegValue::FromText(serverSetting));
        sandbox->SetStoreValue("Identifiant", TRegValue::FromText("zib"));
    }

    TFormPublier* Publish(TFormMain& w) {
        w.findChild<QPushButton*>(QStringLiteral("bPublier"))->click();
        return w.findChild<TFormPublier*>();
    }

    // Waits for the end of the upload under way (the summary given).
    static bool WaitForEnd(TFormPublier* dialog, int seconds = 90) {
        QSignalSpy ended(dialog, &TFormPublier::Ended);
        return ended.wait(seconds * 1000);
    }

    void CheckNoPasswordOnDisk() {
        for (const fs::path& folder : {sandbox->home(), server->path(), tmp->path()})
            QVERIFY2(FilesHolding(folder, kPassword).isEmpty(),
                     qPrintable(FilesHolding(folder, kPassword).join(", ")));
    }

    QString LastText() const {
        return sandbox->boxes.shown.isEmpty() ? QString() : sandbox->boxes.shown.last().text;
    }

private slots:
    void init() {
        sandbox = std::make_unique<zibtest::GuiSandbox>();
        server = std::make_unique<zibtest::TempDir>();
        tmp = std::make_unique<zibtest::TempDir>();
        ::setenv("TMPDIR", tmp->path().c_str(), 1);
        clock = std::make_unique<zib::ScopedClock>(zib::EncodeDateTime(2024, 3, 15, 10, 30, 0));
        keyring = {};
        prompts.clear();
        opened.clear();
        answer = QString::fromStdString(kPassword);
        zib::gui::SetPasswords(&keyring);
        zib::gui::SetPasswordPrompt(
            [this](QWidget*, const QString& account, bool refused, QString& password) {
                prompts << qMakePair(account, refused);
                password = answer;
                return !answer.isEmpty();
            });
        zib::gui::SetBrowserOpener([this](const QUrl& url) { opened << url; });
    }
    void cleanup() {
        zib::gui::SetPasswords(nullptr);
        zib::gui::SetPasswordPrompt({});
        zib::gui::SetBrowserOpener({});
        ::unsetenv("TMPDIR");
        clock.reset();
        tmp.reset();
        server.reset();
        sandbox.reset();
    }

    void buttonAtTheEndOfTheSecondRow() {
        TFormMain w(kFrench);
        auto* b = w.findChild<QPushButton*>(QStringLiteral("bPublier"));
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("P&ublier"));
        QVERIFY(!b->toolTip().isEmpty());
        QCOMPARE(b->geometry(), QRect(419, 64, 75, 25));
        QVERIFY(b->geometry().right() < w.width());
        for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != b && other->isVisibleTo(&w))
                QVERIFY2(!other->geometry().intersects(b->geometry()),
                         qPrintable(other->objectName()));
    }

    // The password is asked once, kept, and reaches lftp through its environment; the site
    // arrives, the summary counts it and the site's address is offered.
    void publishesWithThePasswordAskedOnce() {
        zibtest::FtpServer ftp(server->path().string(), "zib", kPassword, tmp->file("ftp.log"));
        QVERIFY2(ftp.port() != 0, ftp.startupLog().c_str());
        MakeSite("ftp://127.0.0.1:" + std::to_string(ftp.port()));
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        QVERIFY(fs::exists(HTML() + ".zibulons-publication"));
        sandbox->boxes.shown.clear();

        TFormPublier* dialog = Publish(w);
        QVERIFY(dialog);
        QVERIFY(dialog->Running());
        // Plain FTP: the window says that the password travels in clear.
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("labelAttention"))
                    ->text()
                    .contains(QStringLiteral("en clair")));
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].first, QStringLiteral("zib@127.0.0.1:%1").arg(ftp.port()));
        QCOMPARE(prompts[0].second, false);
        QCOMPARE(keyring.password(prompts[0].first), QString::fromStdString(kPassword));

        for (const char* name : {"sons/a.wav", "sons/gros.wav", "index.html", "page1.html"})
            QVERIFY2(fs::is_regular_file(server->path() / name), name);
        QCOMPARE(zibtest::ReadFile((server->path() / "sons/gros.wav").string()),
                 std::string(5000, 'g'));
        QVERIFY(!fs::exists(server->path() / "sons/vieux.wav"));
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Question);
        const QString summary = sandbox->boxes.shown[0].text;
        QVERIFY2(summary.startsWith(QStringLiteral("Publication terminée.")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Aucun échec.")), qPrintable(summary));
        // The server was empty: nothing to remove, and nothing said removed.
        QVERIFY2(
            summary.contains(QStringLiteral("Sons supprimés du serveur : 0 ; déjà absents : 0.")),
            qPrintable(summary));
        int pages = 0;
        for (const auto& e : fs::directory_iterator(HTML()))
            if (e.path().extension() == ".html") ++pages;
        // The pages, the feed, the two published clips and the six pictures.
        QVERIFY2(summary.contains(QStringLiteral("Fichiers envoyés : %1 sur %1 (").arg(pages + 9)),
                 qPrintable(summary));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://zibulons.example.org/kiro/"))});
        // The end: "Fermer" the default, "Annuler" greyed.
        auto* closeButton = dialog->findChild<QPushButton*>(QStringLiteral("bFermer"));
        QVERIFY(closeButton->isEnabled());
        QVERIFY(closeButton->isDefault());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("bAnnuler"))->isEnabled());

        // Again: the kept password serves, nothing is asked, and nothing travels.
        QTest::mouseClick(closeButton, Qt::LeftButton);
        QTRY_VERIFY(!w.findChild<TFormPublier*>());
        sandbox->boxes.answer = false;
        dialog = Publish(w);
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(LastText().contains(QStringLiteral("Aucun échec.")), qPrintable(LastText()));
        QVERIFY2(LastText().contains(QStringLiteral("Fichiers envoyés : 0 sur 0 (")),
                 qPrintable(LastText()));
        QCOMPARE(opened.size(), 1);
        CheckNoPasswordOnDisk();
    }

    // A kept password the server refuses is forgotten and asked for again.
    void refusedPasswordIsAskedAgain() {
        zibtest::FtpServer ftp(server->path().string(), "zib", kPassword, tmp->file("ftp.log"));
        QVERIFY2(ftp.port() != 0, ftp.startupLog().c_str());
        MakeSite("ftp://127.0.0.1:" + std::to_string(ftp.port()));
        const QString account = QStringLiteral("zib@127.0.0.1:%1").arg(ftp.port());
        keyring.keep(account, QStringLiteral("ancien-mot-de-passe"));
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();

        TFormPublier* dialog = Publish(w);
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(prompts, (QList<QPair<QString, bool>>{{account, true}}));
        QCOMPARE(keyring.password(account), QString::fromStdString(kPassword));
        QVERIFY(fs::is_regular_file(server->path() / "index.html"));
        QVERIFY2(LastText().contains(QStringLiteral("Aucun échec.")), qPrintable(LastText()));

        // Giving up at the prompt ends the publication without sending anything more.
        fs::remove(server->path() / "index.html");
        keyring.forget(account);
        answer.clear();
        dialog->close();
        QTRY_VERIFY(!w.findChild<TFormPublier*>());
        sandbox->boxes.shown.clear();
        Publish(w);
        QTRY_VERIFY(!w.findChild<TFormPublier*>());
        QVERIFY(!fs::exists(server->path() / "index.html"));
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(LastText(), QStringLiteral("Publication annulée : rien n'a été envoyé."));
        CheckNoPasswordOnDisk();
    }

    // "Annuler" during a slow upload stops lftp; the window says the server may hold only
    // part of the site, and the pages were not sent.
    void cancelStopsTheUpload() {
        zibtest::FtpServer ftp(server->path().string(), "zib", kPassword, tmp->file("ftp.log"), {},
                               ZIB_GUI_TEST_SCRIPTS "/slow_ftp_server.py");
        QVERIFY2(ftp.port() != 0, ftp.startupLog().c_str());
        MakeSite("ftp://127.0.0.1:" + std::to_string(ftp.port()), 4 * 1024 * 1024);
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();

        TFormPublier* dialog = Publish(w);
        QVERIFY(dialog);
        auto* fileName = dialog->findChild<QLabel*>(QStringLiteral("labelFichier"));
        // The window follows the upload: the big clip is under way.
        QTRY_VERIFY_WITH_TIMEOUT(fileName->text().contains(QStringLiteral("gros.wav")), 30000);
        QVERIFY(dialog->StateText().contains(QStringLiteral(" sur ")));
        const auto asked = std::chrono::steady_clock::now();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bAnnuler")),
                          Qt::LeftButton);
        QVERIFY(WaitForEnd(dialog, 20));
        QVERIFY(std::chrono::steady_clock::now() - asked < std::chrono::seconds(10));
        QVERIFY(!dialog->Running());
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Information);
        QVERIFY2(LastText().startsWith(QStringLiteral(
                     "Envoi interrompu ; le serveur peut n'avoir reçu qu'une partie du site.")),
                 qPrintable(LastText()));
        QVERIFY(dialog->StateText().contains(QStringLiteral("interrompu")));
        QVERIFY(!fs::exists(server->path() / "index.html"));
        QVERIFY(opened.isEmpty());
        // The run's script is gone with lftp.
        for (const auto& e : fs::directory_iterator(tmp->path()))
            QVERIFY2(e.path().filename().string().rfind("zibulons-upload", 0) != 0,
                     e.path().c_str());
        CheckNoPasswordOnDisk();
    }

    // FTPS with a self-signed certificate: the question shows its fingerprint; "Oui" trusts
    // it once for all and the upload goes through.
    void ftpsCertificateTrustedByItsFingerprint() {
        const std::string certs = tmp->file("certs");
        zibtest::FtpServer ftp(server->path().string(), "zib", kPassword, tmp->file("ftp.log"),
                               certs);
        QVERIFY2(ftp.port() != 0, ftp.startupLog().c_str());
        const std::string fingerprint = zibtest::ReadFile(certs + "/fingerprint");
        MakeSite("ftps://127.0.0.1:" + std::to_string(ftp.port()));
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();

        TFormPublier* dialog = Publish(w);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("labelAttention"))->isHidden());
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(sandbox->boxes.shown.size(), 2);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Question);
        QCOMPARE(sandbox->boxes.shown[0].caption, QStringLiteral("Certificat du serveur"));
        QVERIFY2(sandbox->boxes.shown[0].text.contains(QString::fromStdString(fingerprint)),
                 qPrintable(sandbox->boxes.shown[0].text));
        QVERIFY2(LastText().contains(QStringLiteral("Aucun échec.")), qPrintable(LastText()));
        QVERIFY(fs::is_regular_file(server->path() / "index.html"));
        QVERIFY(
            zibtest::ReadFile(sandbox->homeFolder() + ".config/zibulons/certificats-de-confiance")
                .find(fingerprint) != std::string::npos);
        CheckNoPasswordOnDisk();
    }

    // SFTP: the unknown host key is shown by its fingerprint; "Oui" records it in the
    // program's known_hosts and the upload goes through.
    void sftpHostKeyTrustedByItsFingerprint() {
        zibtest::SshServer ssh(tmp->folder() + "ssh/");
        QVERIFY2(ssh.port() != 0, ssh.log().c_str());
        ::setenv("SSH_AUTH_SOCK", ssh.agentSocket().c_str(), 1);
        const char* user = std::getenv("USER");
        std::string login = user && *user ? user : "";
        if (login.empty()) login = zibtest::RunProcess("/usr/bin/id", {"-un"}).out;
        while (!login.empty() && login.back() == '\n') login.pop_back();
        MakeSite("sftp://127.0.0.1:" + std::to_string(ssh.port()));
        sandbox->SetStoreValue("Identifiant", TRegValue::FromText(login));
        sandbox->SetStoreValue("DossierServeur", TRegValue::FromText(server->folder()));
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();

        TFormPublier* dialog = Publish(w);
        const bool ended = WaitForEnd(dialog);
        ::unsetenv("SSH_AUTH_SOCK");
        QVERIFY(ended);
        // The key in the agent logs in: no password is asked.
        QVERIFY(prompts.isEmpty());
        QVERIFY2(sandbox->boxes.shown.size() == 2, qPrintable(LastText()));
        QCOMPARE(sandbox->boxes.shown[0].caption, QStringLiteral("Clé d'hôte du serveur"));
        QVERIFY2(
            sandbox->boxes.shown[0].text.contains(QString::fromStdString(ssh.hostKeyFingerprint())),
            qPrintable(sandbox->boxes.shown[0].text));
        QVERIFY2(LastText().contains(QStringLiteral("Aucun échec.")), qPrintable(LastText()));
        QVERIFY(fs::is_regular_file(server->path() / "sons/gros.wav"));
        QVERIFY(fs::is_regular_file(server->path() / "index.html"));
        QVERIFY(fs::file_size(sandbox->homeFolder() + ".config/zibulons/known_hosts") > 0);
        CheckNoPasswordOnDisk();
    }

    // Without a keyring that answers (no session bus here), the password is kept in memory
    // only, and nothing waits for ever.
    void keyringFallsBackToMemory() {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zibulons-bus");
        const auto start = std::chrono::steady_clock::now();
        zib::gui::KeyringPasswordKeeper keeper;
        const QString account = QStringLiteral("zib@127.0.0.1:2121");
        QCOMPARE(keeper.password(account), QString());
        keeper.keep(account, QString::fromStdString(kPassword));
        QCOMPARE(keeper.password(account), QString::fromStdString(kPassword));
        keeper.forget(account);
        QCOMPARE(keeper.password(account), QString());
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(15));
        if (bus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        CheckNoPasswordOnDisk();
    }

    // The catalogue changed since the generation: "Publier" offers "Générer puis publier",
    // which generates and publishes in one click; a folder changed in the settings without
    // generating is where the site goes.
    void generateThenPublish() {
        zibtest::FtpServer ftp(server->path().string(), "zib", kPassword, tmp->file("ftp.log"));
        QVERIFY2(ftp.port() != 0, ftp.startupLog().c_str());
        MakeSite("ftp://127.0.0.1:" + std::to_string(ftp.port()));
        sandbox->SetStoreValue("DossierServeur", TRegValue::FromText("/www"));
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        // A clip added while the window holds the catalogue, as the sounds dialog adds it.
        zib::TSonRec fresh;
        fresh.Auteur = 0;
        fresh.Fichier = "neuf.wav";
        fresh.Description = "Extrait neuf.wav";
        fresh.DateAjout = zib::EncodeDateTime(2024, 3, 14, 9, 0, 0);
        fresh.Taille = 300;
        QVERIFY(w.catalogue().SonFile->AddRecord(fresh));
        zibtest::WriteFile(WAV() + "neuf.wav", std::string(300, 'n'));
        sandbox->boxes.shown.clear();

        // "Annuler": nothing generated, nothing sent.
        sandbox->boxes.choiceAnswer = 2;
        Publish(w);
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Choice);
        QVERIFY2(LastText().startsWith(QStringLiteral(
                     "Le site généré n'est plus à jour : le catalogue (Sons.db) a changé")),
                 qPrintable(LastText()));
        QCOMPARE(
            sandbox->boxes.choices.last(),
            (QStringList{QStringLiteral("&Générer puis publier"),
                         QStringLiteral("Publier &sans générer"), QStringLiteral("&Annuler")}));
        QVERIFY(!w.findChild<TFormPublier*>());
        QVERIFY(!fs::exists(server->path() / "www"));

        sandbox->boxes.choiceAnswer = 0;
        TFormPublier* dialog = Publish(w);
        QVERIFY(dialog);
        QVERIFY(WaitForEnd(dialog));
        QVERIFY2(LastText().contains(QStringLiteral("Aucun échec.")), qPrintable(LastText()));
        QVERIFY(fs::is_regular_file(server->path() / "www/sons/neuf.wav"));
        QVERIFY(zibtest::ReadFile((server->path() / "www/page1.html").string()).find("neuf.wav") !=
                std::string::npos);
        QVERIFY(!fs::exists(server->path() / "index.html"));
        CheckNoPasswordOnDisk();
    }

    void exampleServerIsRefused() {
        MakeSite("");
        TFormMain w(kFrench);
        w.findChild<QPushButton*>(QStringLiteral("bGenerer"))->click();
        sandbox->boxes.shown.clear();
        Publish(w);
        QTRY_VERIFY(!w.findChild<TFormPublier*>());
        QCOMPARE(sandbox->boxes.shown.size(), 1);
        QCOMPARE(sandbox->boxes.shown[0].kind, Kind::Error);
        QVERIFY2(LastText().contains(QStringLiteral("celui de l'exemple")), qPrintable(LastText()));
        QVERIFY(prompts.isEmpty());
    }
};

ZIB_GUI_TEST_MAIN(PublishTest)
#include "PublishTest.moc"
