// zibulons-screenshots: the pictures of the windows for the webmaster's guide.
//
// Makes a small sample catalogue (pages, authors, clips and short WAV files) in a temporary
// folder with its own settings, opens each window of the program on it and saves what the
// window shows as a PNG file in the folder given:
//
//     zibulons-screenshots docs/images [window...]
//
// Without window names, every window of the table below is taken. scripts/screenshots runs
// it under a virtual X server with a fixed style and font, so the pictures only change when
// a window does. To add a window, add a line to Fenetres(): its file name and a function
// that makes the window, ready to be shown, from the sample.
//
//     zibulons-screenshots --frames
//     zibulons-screenshots --frames-control
//
// The same windows, and Qt's own message box and file chooser, shown one after the other
// under a window manager for scripts/check-frames, which reads their frame hints from the X
// server and asks the window manager to minimise and maximise them. For each window the
// tool writes, once the window manager has framed it, "fenetre NAME 0xID fixe|variable
// centree|placee", then answers the script's lines on its standard input: "attendre"
// (writes "vu:minimisee|agrandie|rien etat:normale|minimisee|agrandie" after the window
// manager's answer to a request), "suivante" (the next window; "fin" after the last one).
// "--frames-control" shows one plain Qt window without the program's rules, which the
// window manager must be able to minimise: it shows that the check sees a refusal.

#include <poll.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/CheckPass.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"
#include "gui/Application.h"
#include "gui/AuteurDialog.h"
#include "gui/CheckDialog.h"
#include "gui/GenerationReportDialog.h"
#include "gui/ImportDialog.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/OrderDialog.h"
#include "gui/PageDialog.h"
#include "gui/PasswordKeeper.h"
#include "gui/PathsDialog.h"
#include "gui/PublishDialog.h"
#include "gui/SiteDialog.h"
#include "gui/SonDialog.h"

namespace fs = std::filesystem;
using namespace zib;
using namespace zib::gui;

namespace {

// A mono 8-bit WAV file at 11 025 Hz (the site's format): a short tone that glides.
void WriteTone(const std::string& path, double seconds, double hz) {
    const std::uint32_t rate = 11025;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::string s = "RIFF";
    auto put = [&s](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(36 + frames, 4);
    s += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);
    put(rate, 4);
    put(rate, 4);
    put(1, 2);
    put(8, 2);
    s += "data";
    put(frames, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = std::sin(2 * std::numbers::pi * hz * t * (1.0 + t / 4));
        s += static_cast<char>(128 + static_cast<int>(90 * v));
    }
    std::ofstream(path, std::ios::binary) << s;
}

std::string Cp(const char* utf8) { return Utf8ToCp1252(utf8).value(); }

// The sample: folders, settings, catalogue and sound files in a home folder of its own. Its
// path is always the same, since the windows show it; it is emptied before and after.
struct Example {
    const std::string base = "/tmp/zibulons-exemple/";
    Folders folders;
    SiteSettings site;

    ~Example() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    bool Prepare() {
        std::error_code ec;
        fs::remove_all(base, ec);
        fs::create_directories(base, ec);
        if (ec) return false;
        ::setenv("HOME", base.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base + ".config").c_str(), 1);
        folders = {base + "catalogue/", base + "sons/", base + "site/"};
        for (const std::string* f : {&folders.BaseDB, &folders.BaseWAV, &folders.BaseHTML})
            fs::create_directories(*f);

        // A small budget, so that the report shows a bar well filled and a clip removed.
        site.diskBudget = 120000;
        auto store = OpenUserSettingsStore();
        if (!store->Problem().empty()) return false;
        TRegFile reg(*store);
        reg.RootKey = hkCurrentUser;
        reg.Key = SettingsKey();
        if (!WriteFolders(reg, folders)) return false;
        // Not a first start.
        if (!reg.WriteValue("Init", TRegValue::FromBoolean(true))) return false;
        if (!WriteSiteSettings(*store, site, SiteSettings{})) return false;

        struct Page {
            const char* stem;
            const char* title;
        };
        const Page pages[] = {{"classiques", "Les grands classiques"},
                              {"chansons", "Les chansons"}};
        CPageFile pagesFile(folders.BaseDB + "Pages.db");
        for (const Page& p : pages)
            if (!pagesFile.AddRecord(TPageRec{p.stem, Cp(p.title)})) return false;
        struct Auteur {
            int page;
            const char* name;
        };
        const Auteur authors[] = {
            {0, "Bébert le grillon"}, {0, "Mamie Zibulon"}, {1, "Le chœur des zibulons"}};
        CAuteurFile authorsFile(folders.BaseDB + "Auteurs.db");
        for (const Auteur& a : authors)
            if (!authorsFile.AddRecord(TAuteurRec{a.page, Cp(a.name)})) return false;

        struct Son {
            int author;
            const char* fileName;
            const char* description;
            int jour;
            double seconds;
        };
        const Son clips[] = {
            {0, "cricri.wav", "Le cri-cri du soir", 2, 1.4},
            {0, "bebert-rire.wav", "Bébert éclate de rire", 9, 2.0},
            {1, "mamie-the.wav", "Mamie sert le thé", 5, 1.8},
            {1, "mamie-chut.wav", "« Chut, les enfants ! »", 12, 1.2},
            {2, "hymne.wav", "L'hymne des zibulons", 1, 3.0},
            {2, "berceuse.wav", "La berceuse du marais", 14, 2.6},
        };
        CSonFile fileNames(folders.BaseDB + "Sons.db", folders.BaseWAV);
        for (const Son& s : clips) {
            WriteTone(folders.BaseWAV + s.fileName, s.seconds, 300 + 40 * s.jour);
            TSonRec rec;
            rec.Auteur = s.author;
            rec.Fichier = s.fileName;
            rec.Description = Cp(s.description);
            rec.DateAjout = EncodeDateTime(2024, 3, s.jour, 20, 30, 0);
            if (!fileNames.AddRecord(rec)) return false;
        }
        // Two files that no clip names yet (the import window), one clip without its file
        // (the checking list).
        WriteTone(folders.BaseWAV + "orage.wav", 1.5, 120);
        WriteTone(folders.BaseWAV + "grenouilles du marais.wav", 1.0, 600);
        TSonRec lost;
        lost.Auteur = 1;
        lost.Fichier = "mamie-tricot.wav";
        lost.Description = Cp("Les aiguilles à tricoter");
        lost.DateAjout = EncodeDateTime(2024, 2, 20, 15, 0, 0);
        return fileNames.AddRecord(lost).ok();
    }
};

// What every window function gets: the main window (its catalogue is open) and the sample.
struct Context {
    TFormMain& main;
    Example& example;
    RecordingMessageBoxes& boxes;
};

using Factory = std::function<std::unique_ptr<QWidget>(Context&)>;

struct Fenetre {
    const char* name;  // the PNG file's name, without ".png"
    Factory factory;
};

const std::vector<Fenetre>& Fenetres() {
    static const std::vector<Fenetre> table = {
        {"fenetre-principale", nullptr},  // the main window itself
        {"chemins",
         [](Context& c) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<TformChemins>(c.main.folders(), &c.main);
             w->SetCurrentFolder(QString::fromStdString(c.example.base));
             return w;
         }},
        {"reglages-du-site",
         [](Context& c) -> std::unique_ptr<QWidget> {
             auto w = std::make_unique<TFormSite>(&c.main);
             w->setSettings(c.main.site());
             return w;
         }},
        {"pages",
         [](Context& c) -> std::unique_ptr<QWidget> {
             return std::make_unique<TFormPage>(c.main.catalogue(), &c.main);
         }},
        {"auteurs",
         [](Context& c) -> std::unique_ptr<QWidget> {
             return std::make_unique<TFormAuteur>(c.main.catalogue(), &c.main);
         }},
        {"sons",
         [](Context& c) -> std::unique_ptr<QWidget> {
             return std::make_unique<TFormSon>(c.main.catalogue(), c.main.regional(), &c.main);
         }},
        {"importer",
         [](Context& c) -> std::unique_ptr<QWidget> {
             return std::make_unique<TFormImport>(c.main.catalogue(), c.main.regional(), &c.main);
         }},
        {"verification",
         [](Context& c) -> std::unique_ptr<QWidget> {
             Catalogue& catalogue = c.main.catalogue();
             CheckReport report =
                 CheckClips(*catalogue.SonFile, catalogue.AuteurFile->Count(), c.main.regional());
             return std::make_unique<TFormVerification>(std::move(report), catalogue,
                                                        c.main.regional(), nullptr, &c.main);
         }},
        {"commande",
         [](Context& c) -> std::unique_ptr<QWidget> {
             TformCommande::Options options;
             const std::string bureau = c.example.base + "Bureau/";
             options.desktopFolder = [bureau] { return bureau; };
             options.chooseApproximate = [](QWidget*, const std::vector<FoundApproximately>& l) {
                 return std::vector<bool>(l.size(), true);
             };
             auto w = std::make_unique<TformCommande>(c.main.catalogue(), &c.main, options);
             // An order as a visitor sends it, pasted, then the list of files made from it.
             w->show();
             w->findChild<QPlainTextEdit*>(QStringLiteral("memoDescriptions"))
                 ->setPlainText(QStringLiteral("Bébert éclate de rire\n"
                                               "La berceuse du marais\n"
                                               "le bruit du vent"));
             w->bGenererListeClick();
             w->sbDownClick();  // the list of files shown
             return w;
         }},
        {"rapport-de-generation",
         [](Context& c) -> std::unique_ptr<QWidget> {
             c.main.bGenererClick();
             if (c.boxes.reports.isEmpty()) return nullptr;
             return std::make_unique<GenerationReportDialog>(c.boxes.reports.last(), &c.main);
         }},
        {"publier",
         [](Context& c) -> std::unique_ptr<QWidget> {
             // A local FTP server stands in for the host: the picture shows an upload that
             // went through. It belongs to the window, so it stops when the window goes.
             c.main.bGenererClick();  // the upload script of the sample
             const std::string root = c.example.base + "serveur/";
             fs::create_directories(root);
             SiteSettings site = c.main.site();
             site.login = "webmestre";
             static MemoryPasswordKeeper keyring;
             SetPasswords(&keyring);
             SetBrowserOpener([](const QUrl&) {});
             auto serverName = std::make_unique<QProcess>();
             serverName->setProcessChannelMode(QProcess::MergedChannels);
             serverName->start(
                 QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                  QStringLiteral("-w"), QStringLiteral("-d"), QString::fromStdString(root),
                  QStringLiteral("-u"), QStringLiteral("webmestre"), QStringLiteral("-P"),
                  QStringLiteral("exemple")});
             // It says which port it took: "starting FTP server on 127.0.0.1:PORT".
             const QRegularExpression notice(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
             QByteArray output;
             QElapsedTimer waiting;
             waiting.start();
             QRegularExpressionMatch port;
             while (!port.hasMatch() && waiting.elapsed() < 20000 &&
                    serverName->state() != QProcess::NotRunning) {
                 serverName->waitForReadyRead(200);
                 output += serverName->readAll();
                 port = notice.match(QString::fromUtf8(output));
             }
             if (!port.hasMatch()) {
                 std::fprintf(stderr, "publier : le serveur FTP local n'a pas démarré : %s\n",
                              output.constData());
                 return nullptr;
             }
             site.server = "ftp://127.0.0.1:" + port.captured(1).toStdString();
             SetPasswordPrompt([](QWidget*, const QString&, bool, QString& password) {
                 password = QStringLiteral("exemple");
                 return true;
             });
             auto w =
                 std::make_unique<TFormPublier>(ToFsPath(c.main.folders().BaseHTML), site, &c.main);
             QProcess* enCours = serverName.release();
             enCours->setParent(w.get());
             QObject::connect(w.get(), &QObject::destroyed, [enCours] {
                 enCours->terminate();
                 enCours->waitForFinished(5000);
             });
             QEventLoop end;
             QObject::connect(w.get(), &TFormPublier::Ended, &end, &QEventLoop::quit);
             QTimer::singleShot(30000, &end, &QEventLoop::quit);
             w->show();
             if (!w->Start()) {
                 std::fprintf(stderr, "publier : %s\n", w->StateText().toLocal8Bit().constData());
                 return nullptr;
             }
             if (w->Running()) end.exec();
             return w;
         }},
    };
    return table;
}

bool Save(QWidget& w, const QString& path) {
    w.show();
    w.raise();
    w.activateWindow();
    // Let the window system map the window and the widgets finish their layout.
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QImage image = w.grab().toImage();
    // Quality 0: the strongest PNG compression, without loss.
    return image.save(path, "PNG", 0);
}

// ---- The frames mode (scripts/check-frames)

// The windows of the frames check: the pictures' windows as the program opens them
// ("publier" without an upload, "commande" empty), then Qt's own boxes.
std::vector<Fenetre> FramedWindows() {
    std::vector<Fenetre> out;
    for (const Fenetre& f : Fenetres()) {
        if (std::string(f.name) == "publier") {
            out.push_back({"publier", [](Context& c) -> std::unique_ptr<QWidget> {
                               return std::make_unique<TFormPublier>(
                                   ToFsPath(c.main.folders().BaseHTML), c.main.site(), &c.main);
                           }});
        } else if (std::string(f.name) == "commande") {
            // As the program opens it: the list of files hidden, nothing typed yet.
            out.push_back({"commande", [](Context& c) -> std::unique_ptr<QWidget> {
                               return std::make_unique<TformCommande>(c.main.catalogue(), &c.main);
                           }});
        } else {
            out.push_back(f);
        }
    }
    out.push_back({"message", [](Context& c) -> std::unique_ptr<QWidget> {
                       auto box = std::make_unique<QMessageBox>(
                           QMessageBox::Information, QStringLiteral("Information"),
                           QStringLiteral("La commande a été générée."), QMessageBox::Ok, &c.main);
                       return box;
                   }});
    out.push_back({"choix-du-fichier", [](Context& c) -> std::unique_ptr<QWidget> {
                       auto chooser = std::make_unique<QFileDialog>(
                           &c.main, QStringLiteral("Choisir le fichier du son"),
                           QString::fromStdString(c.example.folders.BaseWAV),
                           QStringLiteral("Sons WAV (*.wav *.WAV)"));
                       chooser->setOption(QFileDialog::DontUseNativeDialog);
                       return chooser;
                   }});
    return out;
}

// Keeps the event loop running until a line comes on the standard input (empty at its end).
std::string ReadLine() {
    std::string line;
    while (true) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        pollfd in{0, POLLIN, 0};
        if (::poll(&in, 1, 20) <= 0) continue;
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n <= 0) return line;
        if (c == '\n') return line;
        line += c;
    }
}

void Attendre(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every state a window takes, as the window manager's answers make it.
class SeenStates : public QObject {
public:
    Qt::WindowStates seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            seen |= static_cast<QWidget*>(watched)->windowState();
        return false;
    }
};

const char* StateName(Qt::WindowStates s) {
    if (s & Qt::WindowMinimized) return "minimisee";
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return "agrandie";
    return "normale";
}

// Shows the window, waits until it is framed, tells the script about it and answers it.
bool Present(QWidget& w, const char* name, bool centred, SeenStates& states) {
    w.show();
    w.raise();
    w.activateWindow();
    QElapsedTimer waiting;
    waiting.start();
    while (w.frameGeometry() == w.geometry() && waiting.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    Attendre(200);  // the window manager's last moves
    const bool fixe = w.minimumSize() == w.maximumSize();
    std::printf("fenetre %s 0x%llx %s %s\n", name, static_cast<unsigned long long>(w.winId()),
                fixe ? "fixe" : "variable", centred ? "centree" : "placee");
    std::fflush(stdout);
    // The states seen since the window was presented, or since the last answer: the script
    // sends its request before it asks.
    states.seen = {};
    while (true) {
        const std::string line = ReadLine();
        if (line == "attendre") {
            Attendre(1500);
            const Qt::WindowStates seen = states.seen;
            std::printf("vu:%s etat:%s\n",
                        (seen & Qt::WindowMinimized)                            ? "minimisee"
                        : (seen & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? "agrandie"
                                                                                : "rien",
                        StateName(w.windowState()));
            std::fflush(stdout);
            states.seen = {};
        } else {
            return line == "suivante";
        }
    }
}

int CheckFrames(Context& context) {
    SeenStates states;
    qApp->installEventFilter(&states);
    context.main.show();
    if (!Present(context.main, "fenetre-principale", true, states)) return 1;
    for (const Fenetre& f : FramedWindows()) {
        if (!f.factory) continue;
        std::unique_ptr<QWidget> w = f.factory(context);
        if (!w) {
            std::fprintf(stderr, "zibulons-screenshots : la fenêtre %s n'a pas pu être faite\n",
                         f.name);
            return 1;
        }
        const std::string name = f.name;
        if (!Present(*w, f.name, name == "pages" || name == "sons", states)) return 1;
        w->hide();
        Attendre(100);
    }
    std::printf("fin\n");
    std::fflush(stdout);
    return 0;
}

// A plain window that the program's rules do not touch.
int CheckFramesControl() {
    QWidget marker;
    marker.setWindowTitle(QStringLiteral("Témoin"));
    marker.resize(300, 120);
    SeenStates states;
    qApp->installEventFilter(&states);
    if (!Present(marker, "temoin", false, states)) return 1;
    std::printf("fin\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage : zibulons-screenshots DOSSIER [FENÊTRE...]\n"
                     "        zibulons-screenshots --frames | --frames-control\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "--frames-control") {
        QApplication app(argc, argv);
        return CheckFramesControl();
    }
    Example example;
    if (!example.Prepare()) {
        std::fprintf(stderr, "zibulons-screenshots : l'exemple n'a pas pu être préparé\n");
        return 1;
    }
    // The same date every time: the date field and the footers do not change the pictures.
    ScopedClock clock(EncodeDateTime(2024, 3, 15, 10, 30, 0));

    Application app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    QApplication::setCursorFlashTime(0);  // a text cursor that does not blink
    SetUpApplication(app, example.site);
    // No box may wait for an answer: the messages are recorded.
    RecordingMessageBoxes boxes;
    SetBoxes(&boxes);

    if (mode == "--frames") {
        TFormMain main(RegionalSettings::French(), example.site);
        if (!main.StartupComplete()) return 1;
        Context context{main, example, boxes};
        const int code = CheckFrames(context);
        SetBoxes(nullptr);
        return code;
    }

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QStringList requestedNames;
    for (int i = 2; i < argc; ++i) requestedNames << QString::fromLocal8Bit(argv[i]);

    TFormMain main(RegionalSettings::French(), example.site);
    if (!main.StartupComplete()) {
        std::fprintf(stderr, "zibulons-screenshots : le catalogue d'exemple ne s'ouvre pas\n");
        return 1;
    }
    Context context{main, example, boxes};
    int failures = 0;
    for (const Fenetre& f : Fenetres()) {
        const QString name = QString::fromLatin1(f.name);
        if (!requestedNames.isEmpty() && !requestedNames.contains(name)) continue;
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        bool ok = false;
        if (!f.factory) {
            ok = Save(main, path);
        } else {
            main.show();
            std::unique_ptr<QWidget> w = f.factory(context);
            ok = w && Save(*w, path);
            if (w) w->hide();
        }
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "écrit" : "ÉCHEC",
                     path.toLocal8Bit().constData());
        if (!ok) ++failures;
    }
    SetBoxes(nullptr);
    return failures ? 1 : 0;
}
