// Listening to a clip from the sounds dialog and from the import list. The real playback test
// starts its own sound server (PulseAudio with a null output) in a private folder, so the sound
// really goes through the system's audio path to its end.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "GuiTestSupport.h"
#include "WavFiles.h"
#include "gui/ClipPlayer.h"
#include "gui/ImportDialog.h"
#include "gui/SonDialog.h"
#include "gui/SoundOutput.h"

using namespace zibtest;
using zib::gui::ClipPlayer;
using zib::gui::TFormImport;
using zib::gui::TFormSon;

namespace {

// Makes the row of `name` the current one of the import list.
void Choose(TFormImport& dlg, const QString& name) {
    auto* list = Child<QTreeWidget>(&dlg, "listeFichiers");
    const auto found = list->findItems(name, Qt::MatchExactly, 0);
    QVERIFY2(found.size() == 1, qPrintable(name));
    list->setCurrentItem(found[0]);
}

}  // namespace

class ClipPlayerTest : public QObject {
    Q_OBJECT

    TempDir serverDir_;
    QProcess server_;
    QString serverProblem_;

private slots:
    void initTestCase() {
        // The sound output is a module of its own, which the program finds beside the
        // windows' module; this test links the windows' code in.
        zib::gui::SetSoundModulePath(ZIB_SOUND_MODULE);
        // The server and every client of this test use the private folder.
        const QString dir = QString::fromStdString(serverDir_.folder());
        const QString socket = dir + QStringLiteral("native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("config"));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
             QStringLiteral("module-null-sink"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!server_.waitForStarted(5000)) {
            serverProblem_ =
                QStringLiteral("pulseaudio cannot be started: ") + server_.errorString();
            return;
        }
        for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i) {
            if (server_.state() != QProcess::Running) break;
            QTest::qWait(100);
        }
        if (!QFileInfo::exists(socket)) {
            serverProblem_ = QStringLiteral("pulseaudio did not open its socket: ") +
                             QString::fromLocal8Bit(server_.readAll());
            return;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }

    void cleanupTestCase() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) server_.kill();
        }
    }

    // Without its sound module the player says so, in French, naming the module; nothing
    // plays and the next clip tries the module again. (First of the tests: a module once
    // loaded stays loaded.)
    void aMissingSoundModuleIsReported() {
        TempDir dir;
        const std::string wav = dir.folder() + "court.wav";
        zibtest::WriteWav(wav, 11025, 8, 1, 0.1);
        zib::gui::SetSoundModulePath(dir.folder() + "zibulons-sound.so");
        ClipPlayer player;
        QString problem;
        QVERIFY(!player.Jouer(QString::fromStdString(wav), problem));
        QVERIFY(
            problem.startsWith(QStringLiteral("Le son ne peut pas être joué : le module de "
                                              "lecture")));
        QVERIFY(problem.contains(QStringLiteral("zibulons-sound.so")));
        QVERIFY(!player.EnCours());
        zib::gui::SetSoundModulePath(ZIB_SOUND_MODULE);
    }

    // A missing file and a file that is no WAV are refused at once, in French, and nothing
    // plays.
    void unplayableFilesAreRefused() {
        Fixture f;
        zibtest::WriteFile(f.wav("faux.wav"), "pas un son");
        f.cat.Open();
        QVERIFY(f.cat.AuteurFile->AddRecord(zib::TAuteurRec{0, "A"}).ok());
        for (const char* n : {"absent.wav", "faux.wav"}) {
            zib::TSonRec r;
            r.Fichier = n;
            r.Description = "D";
            QVERIFY(f.cat.SonFile->AddRecord(r).ok());
        }
        TFormSon dlg(f.cat, zib::RegionalSettings::French());
        dlg.show();
        Click(&dlg, "sbEcouter");
        QCOMPARE(f.boxes.shown.size(), 1);
        QVERIFY(f.boxes.shown[0].text.startsWith(QStringLiteral("Le son ne peut pas être joué")));
        QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("fichier introuvable")));
        QVERIFY(!dlg.Player().EnCours());
        f.cat.SonFile->GoToRecord(1);
        dlg.scrollbarChange(2);
        Click(&dlg, "sbEcouter");
        QCOMPARE(f.boxes.shown.size(), 2);
        QVERIFY(f.boxes.shown[1].text.contains(QStringLiteral("faux.wav")));
        QVERIFY(!dlg.Player().EnCours());
    }

    // A short clip played to its end through the sound server; the dialog answers meanwhile.
    void playsToTheEnd() {
        if (!serverProblem_.isEmpty()) QSKIP(qPrintable(serverProblem_));
        Fixture f;
        zibtest::WriteWav(f.wav("court.wav"), 11025, 8, 1, 0.3);
        f.cat.Open();
        QVERIFY(f.cat.AuteurFile->AddRecord(zib::TAuteurRec{0, "A"}).ok());
        zib::TSonRec r;
        r.Fichier = "court.wav";
        r.Description = "Court";
        QVERIFY(f.cat.SonFile->AddRecord(r).ok());
        TFormSon dlg(f.cat, zib::RegionalSettings::French());
        dlg.show();
        QSignalSpy finished(&dlg.Player(), &ClipPlayer::fini);
        QSignalSpy failed(&dlg.Player(), &ClipPlayer::failure);
        Click(&dlg, "sbEcouter");
        QVERIFY(dlg.Player().EnCours());  // the click returned while the sound plays
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || failed.count() > 0, 15000);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!dlg.Player().EnCours());
        QCOMPARE(f.Shown(), QStringList());

        // Playing again, then stopping with the same button.
        Click(&dlg, "sbEcouter");
        QVERIFY(dlg.Player().EnCours());
        Click(&dlg, "sbEcouter");
        QVERIFY(!dlg.Player().EnCours());
        QCOMPARE(finished.count(), 2);
    }

    // The import list: a file gone since the list was read and a file that is no WAV are
    // refused at once, in French, naming the file; with no row chosen the user is asked for
    // one.
    void importListRefusesUnplayableFiles() {
        Fixture f;
        zibtest::WriteWav(f.wav("parti.wav"), 11025, 8, 1, 0.2);
        zibtest::WriteFile(f.wav("faux.wav"), "pas un son");
        f.cat.Open();
        QVERIFY(f.cat.AuteurFile->AddRecord(zib::TAuteurRec{0, "A"}).ok());
        TFormImport dlg(f.cat, zib::RegionalSettings::French());
        dlg.show();
        std::filesystem::remove(f.wav("parti.wav"));
        const struct {
            const char* name;
            const char* reason;
        } cases[] = {{"parti.wav", "fichier introuvable"}, {"faux.wav", "faux.wav"}};
        for (const auto& c : cases) {
            f.boxes.shown.clear();
            Choose(dlg, QString::fromLatin1(c.name));
            Click(&dlg, "bEcouter");
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].kind, Kind::Error);
            QVERIFY2(
                f.boxes.shown[0].text.startsWith(QStringLiteral("Le son ne peut pas être joué")),
                qPrintable(f.boxes.shown[0].text));
            QVERIFY2(f.boxes.shown[0].text.contains(QString::fromLatin1(c.reason)),
                     qPrintable(f.boxes.shown[0].text));
            QVERIFY(!dlg.Player().EnCours());
        }
        f.boxes.shown.clear();
        Child<QTreeWidget>(&dlg, "listeFichiers")->setCurrentItem(nullptr);
        Click(&dlg, "bEcouter");
        QCOMPARE(f.Shown(), QStringList{QStringLiteral(
                                "error|Erreur|Choisissez dans la liste le fichier à écouter.")});
    }

    // From the import list, Ctrl+L plays the chosen file to its end without blocking; the
    // button then stops a second playing, and closing the window stops the sound.
    void importListPlaysAndStops() {
        if (!serverProblem_.isEmpty()) QSKIP(qPrintable(serverProblem_));
        Fixture f;
        zibtest::WriteWav(f.wav("a.wav"), 11025, 8, 1, 0.2);
        zibtest::WriteWav(f.wav("court.wav"), 11025, 8, 1, 0.3);
        f.cat.Open();
        QVERIFY(f.cat.AuteurFile->AddRecord(zib::TAuteurRec{0, "A"}).ok());
        TFormImport dlg(f.cat, zib::RegionalSettings::French());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* button = Child<QPushButton>(&dlg, "bEcouter");
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QVERIFY(!button->toolTip().isEmpty());
        QSignalSpy finished(&dlg.Player(), &ClipPlayer::fini);
        QSignalSpy failed(&dlg.Player(), &ClipPlayer::failure);
        Choose(dlg, QStringLiteral("court.wav"));
        QTest::keyClick(Child<QTreeWidget>(&dlg, "listeFichiers"), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(dlg.Player().EnCours());
        QCOMPARE(button->text(), QStringLiteral("Arrê&ter"));
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || failed.count() > 0, 15000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(button->text(), QStringLiteral("É&couter"));
        QCOMPARE(f.Shown(), QStringList());

        Click(&dlg, "bEcouter");
        QVERIFY(dlg.Player().EnCours());
        Click(&dlg, "bEcouter");
        QVERIFY(!dlg.Player().EnCours());
        QCOMPARE(finished.count(), 2);
        Click(&dlg, "bEcouter");
        QVERIFY(dlg.Player().EnCours());
        dlg.close();
        QVERIFY(!dlg.Player().EnCours());
        QCOMPARE(f.Shown(), QStringList());
    }
};

ZIB_GUI_TEST_MAIN(ClipPlayerTest)
#include "ClipPlayerTest.moc"
