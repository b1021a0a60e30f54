// freezeprobe: a library preloaded (LD_PRELOAD) into the program without a command word,
// which drives its windows through a fixed list of actions and measures, for each, the
// longest time its event loop went without turning: a timer beats every 2 ms on the
// interface thread, and the longest gap between two beats from the start of an action to
// the start of the next one is the action's freeze (the time the action took on that
// thread, or the longest stretch of it). Modal dialogs run loops of their own, in which the
// beat and the next actions go on.
//
// Environment:
//   ZIB_PROBE_OUT    file to which the figures are appended (default: standard error)
//   ZIB_PROBE_ORDER  a text file pasted into the order dialog's descriptions (optional)
//   ZIB_PROBE_PAUSE  milliseconds between two actions (default 300)
//
// Lines written: "action NAME MILLISECONDS" per action (the longest gap less the beat's
// 2 ms), "absent NAME" when a control was not found, then "max MILLISECONDS NAME".

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ProbeReport.h"

namespace {

QWidget* Window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

template <class T>
T* Find(const char* window, const char* name) {
    QWidget* w = Window(window);
    if (!w) return nullptr;
    if (!name) return qobject_cast<T*>(w);
    return w->findChild<T*>(QLatin1String(name));
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

class Probe : public QObject {
public:
    Probe() {
        const char* pause = std::getenv("ZIB_PROBE_PAUSE");
        pause_ = pause ? std::atoi(pause) : 300;
        clock_.start();
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(kBeat);
        connect(&beat_, &QTimer::timeout, this, [this] { Beat(); });
        Build();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!started_ && event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->objectName() == QLatin1String("FormMain")) {
            started_ = true;
            QTimer::singleShot(500, this, [this] {
                beat_.start();
                Next();
            });
        }
        return false;
    }

private:
    static constexpr int kBeat = 2;
    struct Step {
        std::string name;           // empty: a wait, not measured on its own
        std::function<bool()> act;  // for a wait: true once it is over
        int timeout = 0;
    };

    void Beat() {
        const qint64 now = clock_.elapsed();
        if (now - last_ > worst_) worst_ = now - last_;
        last_ = now;
    }
    void Close() {
        if (current_.empty()) return;
        Beat();
        const long long ms = std::max<long long>(0, worst_ - kBeat);
        Report("action " + current_ + " " + std::to_string(ms));
        if (ms > max_) {
            max_ = ms;
            maxName_ = current_;
        }
        current_.clear();
    }
    // The next step: the one after is scheduled first, as this one may open a modal
    // dialog and return only once it is closed.
    void Next() {
        if (index_ >= steps_.size()) {
            Close();
            Report("max " + std::to_string(max_) + " " + maxName_);
            QCoreApplication::quit();
            return;
        }
        Step& step = steps_[index_];
        if (step.name.empty()) {  // a wait
            if (!step.act() && clock_.elapsed() - waitStart_ < step.timeout) {
                QTimer::singleShot(10, this, [this] { Next(); });
                return;
            }
            ++index_;
            waitStart_ = clock_.elapsed();
            QTimer::singleShot(pause_, this, [this] { Next(); });
            return;
        }
        Close();
        current_ = step.name;
        worst_ = 0;
        last_ = clock_.elapsed();
        ++index_;
        waitStart_ = clock_.elapsed();
        QTimer::singleShot(pause_, this, [this] { Next(); });
        if (!step.act()) Report("absent " + step.name);
    }

    void Act(std::string name, std::function<bool()> act) {
        steps_.push_back({std::move(name), std::move(act), 0});
    }
    void WaitFor(std::function<bool()> done, int timeout = 120000) {
        steps_.push_back({std::string(), std::move(done), timeout});
    }
    void Click(std::string name, const char* window, const char* button) {
        Act(std::move(name), [window, button] {
            auto* b = Find<QAbstractButton>(window, button);
            if (b) b->click();
            return b != nullptr;
        });
    }
    void Press(std::string name, const char* window, const char* widget, int key,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Act(std::move(name), [window, widget, key, mods] {
            QWidget* w = widget ? Find<QWidget>(window, widget) : Window(window);
            if (w) Key(w, key, mods);
            return w != nullptr;
        });
    }
    // Closes the message box open, by its default button ("Non" for a question).
    void CloseMessage(std::string name) {
        Act(std::move(name), [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    if (QPushButton* b = box->defaultButton())
                        b->click();
                    else
                        box->reject();
                    return true;
                }
            return false;
        });
    }
    void CloseDialog(std::string name, const char* window) {
        Act(std::move(name), [window] {
            auto* d = Find<QDialog>(window, nullptr);
            if (d) d->reject();
            return d != nullptr;
        });
    }
    void WaitShown(const char* window) {
        WaitFor([window] { return Window(window) != nullptr; });
    }

    void Build() {
        Click("Sons : ouvrir", "FormMain", "bSons");
        WaitShown("FormSon");
        Press("Sons : Ctrl+Fin", "FormSon", nullptr, Qt::Key_End, Qt::ControlModifier);
        Press("Sons : Page précédente", "FormSon", nullptr, Qt::Key_PageUp);
        Press("Sons : Ctrl+Début", "FormSon", nullptr, Qt::Key_Home, Qt::ControlModifier);
        Click("Sons : rechercher par auteur", "FormSon", "sbRechercher");
        Act("Sons : chercher un texte que rien ne contient", [] {
            auto* e = Find<QLineEdit>("FormSon", "editRecherche");
            auto* b = Find<QAbstractButton>("FormSon", "sbChercherTexte");
            if (!e || !b) return false;
            e->setText(QStringLiteral("zzz introuvable"));
            b->click();
            return true;
        });
        CloseMessage("Sons : fermer « Aucun son ne contient »");
        Click("Sons : Vérifier les sons", "FormSon", "sbVerifier");
        WaitShown("FormVerification");
        Press("Vérification : Ctrl+Fin", "FormVerification", "listeDefauts", Qt::Key_End,
              Qt::ControlModifier);
        Press("Vérification : Ctrl+Début", "FormVerification", "listeDefauts", Qt::Key_Home,
              Qt::ControlModifier);
        Press("Vérification : Page suivante", "FormVerification", "listeDefauts", Qt::Key_PageDown);
        Act("Vérification : agrandir", [] {
            QWidget* w = Window("FormVerification");
            if (w) w->resize(w->width() + 200, w->height() + 100);
            return w != nullptr;
        });
        Act("Vérification : afficher le son", [] {
            auto* v = Find<QAbstractItemView>("FormVerification", "listeDefauts");
            if (!v) return false;
            emit v->activated(v->currentIndex());
            return true;
        });
        CloseDialog("Vérification : fermer", "FormVerification");
        Act("Sons : Vérifier, Annuler 30 ms après", [this] {
            auto* b = Find<QAbstractButton>("FormSon", "sbVerifier");
            if (!b) return false;
            b->click();
            QTimer::singleShot(30, this, [] {
                if (auto* p = Find<QProgressDialog>("FormSon", "progresVerification")) p->cancel();
            });
            return true;
        });
        Click("Sons : Importer", "FormSon", "sbImporter");
        WaitShown("FormImport");
        CloseDialog("Import : fermer", "FormImport");
        CloseDialog("Sons : fermer", "FormSon");

        Click("Auteurs : ouvrir", "FormMain", "bAuteurs");
        WaitShown("FormAuteur");
        Click("Auteurs : dernier", "FormAuteur", "sbDernier");
        Click("Auteurs : supprimer (refusé, ses sons comptés)", "FormAuteur", "sbSupprimer");
        CloseMessage("Auteurs : fermer le message");
        CloseDialog("Auteurs : fermer", "FormAuteur");

        Click("Pages : ouvrir", "FormMain", "bPages");
        WaitShown("FormPage");
        Click("Pages : supprimer (refusé, ses auteurs comptés)", "FormPage", "sbSupprimer");
        CloseMessage("Pages : fermer le message");
        CloseDialog("Pages : fermer", "FormPage");

        Click("Commande : ouvrir", "FormMain", "bCommande");
        WaitShown("formCommande");
        Act("Commande : coller la commande", [] {
            auto* memo = Find<QPlainTextEdit>("formCommande", "memoDescriptions");
            const char* path = std::getenv("ZIB_PROBE_ORDER");
            if (!memo) return false;
            QFile f(QString::fromLocal8Bit(path ? path : ""));
            if (f.open(QIODevice::ReadOnly)) memo->setPlainText(QString::fromUtf8(f.readAll()));
            return true;
        });
        Click("Commande : Générer liste", "formCommande", "bGenererListe");
        CloseDialog("Commande : fermer « Trouvé à peu près »", "formAPeuPres");
        CloseDialog("Commande : fermer", "formCommande");

        Click("Générer", "FormMain", "bGenerer");
        // The run goes on beside the event loop: its report comes when it is over.
        WaitFor(
            [] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; });
        Act("Générer : fermer le compte rendu", [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                d->reject();
                return true;
            }
            return false;
        });
    }

    std::vector<Step> steps_;
    std::size_t index_ = 0;
    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0, waitStart_ = 0;
    int pause_ = 300;
    bool started_ = false;
    std::string current_, maxName_;
    long long max_ = -1;
};

void Install() { QCoreApplication::instance()->installEventFilter(new Probe); }

__attribute__((constructor)) void Register() { qAddPreRoutine(Install); }

}  // namespace
