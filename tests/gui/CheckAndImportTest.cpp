// The checking window, the import window and the list of near matches of an order: the
// pass on its own thread (the window answering meanwhile, "Annuler" stopping it), lists
// that fit their columns, the French sort, the file dates, window sizes kept between runs,
// and pages and authors deleted from the checking window.

#include <fcntl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "GuiTestSupport.h"
#include "TimeZone.h"
#include "WavFiles.h"
#include "core/catalogue/CheckPass.h"
#include "core/settings/WindowSizes.h"
#include "gui/CheckDialog.h"
#include "gui/ImportDialog.h"
#include "gui/ListViews.h"
#include "gui/OrderDialog.h"
#include "gui/SonDialog.h"

using namespace zibtest;
using zib::TSonRec;
using zib::gui::TFormImport;
using zib::gui::TFormSon;
using zib::gui::TFormVerification;

namespace {

const zib::RegionalSettings kFrench = zib::RegionalSettings::French();

// One page, the authors given (all on it), and the clips given as (author, file,
// description), each with its WAV file of the site's format unless its name says "absent".
void Seed(Fixture& f, const std::vector<std::string>& authors,
          const std::vector<std::tuple<int, std::string, std::string>>& clips) {
    f.cat.Open();
    QVERIFY(f.cat.PageFile->AddRecord({"p", "Page"}).ok());
    for (const std::string& a : authors) QVERIFY(f.cat.AuteurFile->AddRecord({0, a}).ok());
    for (const auto& [author, fileName, description] : clips) {
        TSonRec r;
        r.Auteur = author;
        r.Fichier = fileName;
        r.Description = description;
        r.DateAjout = zib::EncodeDate(2024, 1, 1);
        QVERIFY(f.cat.SonFile->AddRecord(r).ok());
        if (fileName.find("absent") == std::string::npos)
            zibtest::WriteWav(f.wav(fileName), 11025, 8, 1, 0.1);
    }
}

// The pass waits at its second clip until released (the test stands for a long pass).
std::atomic<bool> gReleased{true};
void HoldAtSecondClip(std::int32_t index) {
    while (index == 1 && !gReleased.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
struct HeldPass {
    HeldPass() {
        gReleased = false;
        zib::detail::SetCheckPassHookForTesting(HoldAtSecondClip);
    }
    ~HeldPass() {
        gReleased = true;
        zib::detail::SetCheckPassHookForTesting(nullptr);
    }
};

QProgressDialog* Progress(TFormSon& dlg) {
    return dlg.findChild<QProgressDialog*>(QStringLiteral("progresVerification"));
}

bool WaitForPass(TFormSon& dlg) {
    return QTest::qWaitFor([&] { return !dlg.VerificationEnCours(); }, 10000);
}

// Every column but the last at least as wide as its content, the last one at least as
// wide as its content and reaching the right edge of the view.
void CheckColumnsFit(QTreeView* view) {
    const QAbstractItemView* v = view;
    QHeaderView* header = view->header();
    const int n = header->count();
    QVERIFY(n > 1);
    int total = 0;
    for (int c = 0; c < n; ++c) {
        QVERIFY2(header->sectionSize(c) >= v->sizeHintForColumn(c),
                 qPrintable(QStringLiteral("column %1 of %2 is cut: %3 < %4")
                                .arg(c)
                                .arg(view->objectName())
                                .arg(header->sectionSize(c))
                                .arg(v->sizeHintForColumn(c))));
        total += header->sectionSize(c);
    }
    QVERIFY2(total >= view->viewport()->width(), qPrintable(view->objectName()));
    // Only the last column stretches: the others are no wider than their content needs.
    for (int c = 0; c < n - 1; ++c)
        QVERIFY(header->sectionSize(c) <=
                std::max(v->sizeHintForColumn(c), header->sectionSizeHint(c)));
}

// A store file of this test's own, as the main window's settings object reads it.
struct Settings {
    std::unique_ptr<zib::RegistryStore> store;
    std::unique_ptr<zib::TRegFile> reg;
    explicit Settings(const std::string& path) {
        store = zib::RegistryStore::Open(path);
        reg = std::make_unique<zib::TRegFile>(*store);
        reg->Key = zib::SettingsKey();
    }
};

}  // namespace

class CheckAndImportTest : public QObject {
    Q_OBJECT

private slots:
    // The click returns at once, the progress window shows while the pass waits on its
    // thread and the window goes on answering; "Annuler" stops the pass: no result, no
    // message, the clip shown stays.
    void checkingPassRunsAsideAndIsCancelled() {
        Fixture f;
        Seed(f, {"A"}, {{0, "a.wav", "Un"}, {0, "absent.wav", "Deux"}, {0, "c.wav", "Trois"}});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        dlg.MoveLast();
        HeldPass held;
        Click(&dlg, "sbVerifier");
        QVERIFY(dlg.VerificationEnCours());
        QVERIFY(Progress(dlg) && Progress(dlg)->isVisible());
        bool timerFired = false;
        QTimer::singleShot(20, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);  // the event loop runs while the pass is held
        QVERIFY(dlg.VerificationEnCours());

        auto* cancel = Progress(dlg)->findChild<QPushButton*>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        gReleased = true;
        QVERIFY(WaitForPass(dlg));
        QVERIFY(!dlg.findChild<TFormVerification*>());
        QCOMPARE(f.Shown(), QStringList());
        QCOMPARE(f.cat.SonFile->Current(), 2);
        QCOMPARE(Text(&dlg, "editFichier"), QStringLiteral("c.wav"));
    }

    // The pass shows its progress every time, however short, and then its window.
    void progressShownEveryTime() {
        Fixture f;
        Seed(f, {"A"}, {{0, "a.wav", "Un"}, {0, "absent.wav", "Deux"}});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        for (int run = 0; run < 2; ++run) {
            Click(&dlg, "sbVerifier");
            QVERIFY(Progress(dlg) && Progress(dlg)->isVisible());
            QVERIFY(WaitForPass(dlg));
            auto* window = dlg.findChild<TFormVerification*>();
            QVERIFY(window && window->isVisible());
            QCOMPARE(Child<QLabel>(window, "labelResume")->text(),
                     QStringLiteral("2 sons vérifiés, 1 défaut trouvé. Double-cliquez sur un "
                                    "défaut pour afficher le son."));
            window->close();
            QTRY_VERIFY(!dlg.findChild<TFormVerification*>());
        }
    }

    // 5 000 faults: the list is a view over the report, and Ctrl+End reaches the last
    // fault; every column fits its content, the last one stretching, in the three lists.
    void faultListReachesItsEndAndColumnsFit() {
        Fixture f;
        f.cat.Open();
        QVERIFY(f.cat.PageFile->AddRecord({"p", "Page"}).ok());
        QVERIFY(f.cat.AuteurFile->AddRecord({0, "A"}).ok());
        {
            // Written in one piece: 5 000 records one by one would flush 5 000 times.
            std::string bytes(5000 * TSonRec::kSize, '\0');
            for (int k = 0; k < 5000; ++k) {
                TSonRec r;
                r.Fichier = "absent" + std::to_string(k) + ".wav";
                r.Description =
                    "Une description assez longue pour que la colonne compte " + std::to_string(k);
                r.Taille = 10;
                r.Encode(reinterpret_cast<std::uint8_t*>(bytes.data()) + k * TSonRec::kSize);
            }
            f.cat.Close();
            zibtest::WriteFile(f.db("Sons.db"), bytes);
            f.cat.Open();
        }
        zibtest::WriteWav(f.wav("non_catalogue_au_nom_long.wav"), 11025, 8, 1, 0.1);
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        Click(&dlg, "sbVerifier");
        QVERIFY(WaitForPass(dlg));
        auto* window = dlg.findChild<TFormVerification*>();
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* faults = Child<QTreeView>(window, "listeDefauts");
        QVERIFY(!qobject_cast<QTreeWidget*>(faults));
        QCOMPARE(faults->model()->rowCount(), 5000);
        QVERIFY(faults->uniformRowHeights());
        faults->setFocus();
        QTest::keyClick(faults, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(faults->currentIndex().row(), 4999);
        QCOMPARE(faults->model()->index(4999, 3).data().toString(),
                 QStringLiteral("Le fichier est introuvable"));
        for (const char* list : {"listeDefauts", "listeNonCatalogues"})
            CheckColumnsFit(Child<QTreeView>(window, list));
        // Wider: the last column follows.
        window->resize(window->width() + 200, window->height());
        QTest::qWait(0);
        CheckColumnsFit(faults);
        window->close();
    }

    // The import window: names sorted the French way, the counts with their plurals, the
    // columns fitted, and each clip dated by its file when the box is ticked.
    void importSortsTheFrenchWayAndDatesByFile() {
        Fixture f;
        Seed(f, {"A", "B"}, {});
        const char* names[] = {"Vous_êtes_là.wav", "Ça_suffit.wav", "banane.wav",
                               "À_demain.wav",     "zut.wav",       "École.wav"};
        for (const char* n : names) zibtest::WriteWav(f.wav(n), 11025, 8, 1, 0.1);
        std::optional<zibtest::ScopedTimeZone> utc(std::in_place, "UTC");
        const timespec t[2] = {{1055687405, 0}, {1055687405, 0}};  // 15/06/2003 14:30:05 UTC
        QCOMPARE(::utimensat(AT_FDCWD, f.wav("zut.wav").c_str(), t, 0), 0);
        TFormImport dlg(f.cat, kFrench);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* files = Child<QTreeWidget>(&dlg, "listeFichiers");
        QStringList order;
        for (int i = 0; i < files->topLevelItemCount(); ++i)
            order << files->topLevelItem(i)->text(0);
        QCOMPARE(order, (QStringList{"À_demain.wav", "banane.wav", "Ça_suffit.wav", "École.wav",
                                     "Vous_êtes_là.wav", "zut.wav"}));
        QCOMPARE(Child<QLabel>(&dlg, "labelResume")->text(),
                 QStringLiteral("6 fichiers WAV qu'aucun son ne nomme."));
        CheckColumnsFit(files);

        // Only zut.wav, by its file's date.
        for (int i = 0; i < 5; ++i) files->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        Child<QComboBox>(&dlg, "cbAuteur")->setCurrentIndex(1);
        Child<QCheckBox>(&dlg, "cbDateFichier")->setChecked(true);
        QVERIFY(dlg.bAjouterClick());
        utc.reset();
        QCOMPARE(f.boxes.shown.last().text, QStringLiteral("1 son ajouté."));
        const auto clips = Sons(f.db("Sons.db"));
        QCOMPARE(clips.size(), std::size_t{1});
        QCOMPARE(clips[0].Fichier, std::string("zut.wav"));
        QCOMPARE(clips[0].DateAjout, zib::EncodeDateTime(2003, 6, 15, 14, 30, 5));
        QCOMPARE(Child<QLabel>(&dlg, "labelResume")->text(),
                 QStringLiteral("5 fichiers WAV qu'aucun son ne nomme."));
        dlg.close();
    }

    // The checking and import windows come back at the size they had when last closed:
    // at once in the same run, and in the next one from the settings store's file, which
    // closing a window does not write (that waits for the disk) but the end of the run does.
    void windowSizesKeptBetweenRuns() {
        GuiSandbox sandbox;
        Fixture f;
        Seed(f, {"A"}, {{0, "absent.wav", "Un"}});
        zibtest::WriteWav(f.wav("neuf.wav"), 11025, 8, 1, 0.1);
        const std::string path = sandbox.storePath();
        {
            Settings settings(path);
            TFormImport dlg(f.cat, kFrench, nullptr, settings.reg.get());
            dlg.show();
            dlg.resize(777, 388);
            dlg.close();
            TFormSon clip(f.cat, kFrench);
            clip.SetWindowSettings(settings.reg.get());
            QVERIFY(ShowActive(&clip));
            Click(&clip, "sbVerifier");
            QVERIFY(WaitForPass(clip));
            auto* window = clip.findChild<TFormVerification*>();
            QVERIFY(window);
            window->resize(701, 402);
            window->close();
            TFormImport again(f.cat, kFrench, nullptr, settings.reg.get());
            QCOMPARE(again.size(), QSize(777, 388));
            const std::string before = zibtest::ReadFile(path);
            QVERIFY(!zib::ReadWindowSize(*settings.reg, "Import"));  // not yet written
            zib::gui::SaveWindowSizes(settings.reg.get());
            QVERIFY(zibtest::ReadFile(path) != before);
        }
        Settings next(path);  // a new run
        QCOMPARE(zib::ReadWindowSize(*next.reg, "Import"), (zib::WindowSize{777, 388}));
        TFormImport dlg(f.cat, kFrench, nullptr, next.reg.get());
        QCOMPARE(dlg.size(), QSize(777, 388));
        TFormSon clip(f.cat, kFrench);
        clip.SetWindowSettings(next.reg.get());
        QVERIFY(ShowActive(&clip));
        Click(&clip, "sbVerifier");
        QVERIFY(WaitForPass(clip));
        auto* window = clip.findChild<TFormVerification*>();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(701, 402));
        window->close();
    }

    // From the checking window: an author no clip names is deleted after "Oui"; the last
    // author takes its place with its clips, and the list of pages and authors follows.
    void unusedAuthorDeletedFromTheCheckingWindow() {
        Fixture f;
        Seed(f, {"Kiro", "Personne", "Zibu"}, {{2, "a.wav", "Un"}, {0, "absent.wav", "Deux"}});
        TFormSon dlg(f.cat, kFrench);
        QVERIFY(ShowActive(&dlg));
        Click(&dlg, "sbVerifier");
        QVERIFY(WaitForPass(dlg));
        auto* window = dlg.findChild<TFormVerification*>();
        QVERIFY(window);
        auto* list = Child<QTreeView>(window, "listeCatalogue");
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 2).data().toString(), QStringLiteral("Personne"));
        QVERIFY(window->bSupprimerClick());
        QCOMPARE(f.Shown(), QStringList{"question|Supprimer l'auteur|Supprimer l'auteur « "
                                        "Personne » ?\nAucun son ne le nomme ; l'auteur est "
                                        "retiré du catalogue."});
        const auto authors = Auteurs(f.db("Auteurs.db"));
        QCOMPARE(authors.size(), std::size_t{2});
        QCOMPARE(authors[1].Description, std::string("Zibu"));
        QCOMPARE(Sons(f.db("Sons.db"))[0].Auteur, 1);  // Zibu's clip follows it
        QCOMPARE(list->model()->rowCount(), 0);
        QCOMPARE(Child<QComboBox>(&dlg, "cbAuteur")->itemText(1), QStringLiteral("Zibu"));
        window->close();
    }

    // The window of the near matches of an order: line, clip and file in columns that
    // fit; "OK" takes the ticked ones.
    void nearMatchesColumnsFit() {
        GuiSandbox sandbox;
        zib::Catalogue cat;
        std::filesystem::create_directories(sandbox.home() / "db");
        cat.folders = {sandbox.homeFolder() + "db/", sandbox.homeFolder(), sandbox.homeFolder()};
        cat.Open();
        TSonRec r;
        r.Fichier = "un_nom_de_fichier_plutot_long_pour_voir_s_il_est_coupe.wav";
        r.Description = "Le <i>Roi</i> est mort, vive le roi";
        r.Taille = 1;
        QVERIFY(cat.SonFile->AddRecord(r).ok());
        zib::gui::TformCommande order(cat);
        order.show();
        Child<QPlainTextEdit>(&order, "memoDescriptions")
            ->setPlainText(QStringLiteral("le roi est MORT, vive le roi"));
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* near = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("formAPeuPres") && w->isVisible()) near = w;
            QVERIFY(near);
            auto* list = Child<QTreeWidget>(near, "listeAPeuPres");
            QCOMPARE(list->topLevelItem(0)->text(2),
                     QStringLiteral("un_nom_de_fichier_plutot_long_pour_voir_s_il_est_coupe.wav"));
            CheckColumnsFit(list);
            checked = true;
            near->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        order.bGenererListeClick();
        QVERIFY(checked);
        order.sbDownClick();
        QCOMPARE(Child<QPlainTextEdit>(&order, "memoFichiers")->toPlainText(),
                 QString::fromStdString(r.Fichier));
    }
};

ZIB_GUI_TEST_MAIN(CheckAndImportTest)
#include "CheckAndImportTest.moc"
