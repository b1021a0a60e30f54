#include "gui/OrderDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPolygonF>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "gui/Fields.h"
#include "gui/ListViews.h"
#include "gui/MessageBoxes.h"
#include "gui/WindowRules.h"

namespace zib::gui {

namespace {

// A blue arrow pointing up or down, drawn on a 16 x 16 grid, with its greyed picture for
// the disabled state.
QIcon ArrowIcon(bool up) {
    QIcon icon;
    for (int size : {16, 24, 32}) {
        for (bool disabled : {false, true}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The shape is described once on the 16 x 16 grid and scaled. At size 32 the factor is
            // 2, and the tip at (8, 2) lands on pixel (16, 4).
            p.scale(size / 16.0, size / 16.0);
            if (!up) {
                // Together the two steps turn y into 16 - y, the mirror image within the same
                // square: the tip at y = 2 goes to 14 and the arrow points down. The shift is
                // needed because the flip alone would put the drawing above the picture.
                p.translate(0, 16);
                p.scale(1, -1);
            }
            const QColor fill = disabled ? QColor(170, 170, 170) : QColor(30, 70, 200);
            const QColor edge = disabled ? QColor(130, 130, 130) : QColor(10, 30, 110);
            p.setPen(QPen(edge, 0.8));
            p.setBrush(fill);
            p.drawPolygon(QPolygonF(
                {{8, 2}, {14.5, 9}, {10.5, 9}, {10.5, 14}, {5.5, 14}, {5.5, 9}, {1.5, 9}}));
            // The painter has to let go of the image before the pixels are converted.
            p.end();
            icon.addPixmap(QPixmap::fromImage(image), disabled ? QIcon::Disabled : QIcon::Normal);
        }
    }
    return icon;
}

// While a command runs: the hourglass pointer and its buttons disabled; both come back
// when the guard ends, whatever the way out.
class BusyGuard {
public:
    // The buttons must outlive the guard. They are enabled again whatever their state was before,
    // so the guard suits buttons that are normally enabled.
    BusyGuard(QWidget* a, QWidget* b) : a_(a), b_(b) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        a_->setEnabled(false);
        b_->setEnabled(false);
    }
    ~BusyGuard() { End(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    // Ends the busy state early (before a message is shown).
    void End() {
        // End is called by hand before a message and once more by the destructor. Qt stacks
        // override cursors, so a second restore would remove one set by somebody else.
        if (ended_) return;
        ended_ = true;
        a_->setEnabled(true);
        b_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }

private:
    QWidget* a_;
    QWidget* b_;
    bool ended_ = false;
};

// The hourglass alone (opening the dialog).
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The lines of a text box (UTF-8), read block by block so that no character is changed
// on the way (the plain text of the whole box turns non-breaking spaces into spaces). An
// empty last line, the one after a final line break, is no line.
std::vector<std::string> LinesOf(const QPlainTextEdit* memo) {
    // A box holding "a", a line break, "b" and a final line break has three blocks, the last one
    // empty, and gives two lines. An empty box has one empty block and gives none. One empty line
    // at most is dropped: blank lines further up are kept.
    std::vector<std::string> lines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        lines.push_back(b.text().toStdString());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, int y) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setGeometry(5, y, 416, 200);
    // With no wrapping, one row on the screen is one entry, which is how LinesOf reads the box.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next control instead of putting a tab character into a line.
    memo->setTabChangesFocus(true);
    return memo;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int y, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(5, y, 200, 14);
    label->setBuddy(buddy);
    return label;
}

QToolButton* MakeArrowButton(QWidget* parent, const char* name, bool up, const QString& hint,
                             int x) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 220, 25, 25);
    button->setIcon(ArrowIcon(up));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, so the user can go on typing;
    // Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A window listing the matches found only by the loose comparison, each ticked; "OK" keeps
// the ticked ones, "Annuler" drops them all. Columns: the line, the clip, its file.
std::vector<bool> ChooseApproximate(QWidget* parent,
                                    const std::vector<FoundApproximately>& matches) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("formAPeuPres"));
    dialog.setWindowTitle(QStringLiteral("Trouvé à peu près"));
    dialog.resize(640, 320);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Ces lignes ont été trouvées à peu près (casse, "
                                                "accents ou espaces différents).\nCochez celles "
                                                "à garder :"),
                                 &dialog));
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("listeAPeuPres"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Ligne de la commande"), QStringLiteral("Son trouvé"),
                           QStringLiteral("Fichier")});
    for (const FoundApproximately& m : matches) {
        auto* item = new QTreeWidgetItem(list, {QString::fromStdString(m.line),
                                                QString::fromStdString(Cp1252ToUtf8(m.description)),
                                                QString::fromStdString(Cp1252ToUtf8(m.fileName))});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    layout->addWidget(list);
    new ColumnFitter(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    std::vector<bool> out(matches.size(), false);
    if (dialog.exec() == QDialog::Accepted)
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out[static_cast<std::size_t>(i)] = list->topLevelItem(i)->checkState(0) == Qt::Checked;
    return out;
}

FolderOpener gFolderOpener;

// The desktop's way: xdg-open, whose exit status tells whether a program took the folder
// (3: no program for folders, 4: the program failed). The process belongs to the
// application, so that closing the dialog does not stop a file manager it starts.
void OpenWithDesktop(const QString& folder, QObject* context, std::function<void()> failed) {
    auto* opener = new QProcess(QCoreApplication::instance());
    QObject::connect(opener, &QProcess::errorOccurred, context,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         opener->deleteLater();
                         failed();
                     });
    QObject::connect(opener, &QProcess::finished, context,
                     [opener, failed](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if (status != QProcess::NormalExit || code != 0) failed();
                     });
    // Without the dialog to tell, the process still goes when it ends.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {folder});
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, int x) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 220, 90, 25);
    button->setToolTip(hint);
    // Keeps the dialog from making the button its default one, so Enter does not start a command
    // by accident.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void SetFolderOpener(FolderOpener opener) { gFolderOpener = std::move(opener); }

TformCommande::TformCommande(Catalogue& catalogue, QWidget* parent, Options options)
    : QDialog(parent), catalogue_(catalogue), options_(std::move(options)) {
    if (!options_.desktopFolder) options_.desktopFolder = UserDesktopFolder;
    if (!options_.draw) options_.draw = DrawOrderNumber;
    if (!options_.chooseApproximate) options_.chooseApproximate = ChooseApproximate;

    setObjectName(QStringLiteral("formCommande"));
    setWindowTitle(QStringLiteral("Gestion des commandes"));
    // Only the system menu (and its close button) in the title bar.
    setWindowFlags(Qt::Dialog | kSystemMenuOnly);
    setModal(true);
    // The window's sizes were laid out for an 8-point font: with a larger one the
    // captions of the 90-pixel buttons would be cut.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    memoDescriptions_ = MakeMemo(this, "memoDescriptions", 16);
    labelDescriptions_ = MakeLabel(this, "labelDescriptions", QStringLiteral("Descriptions :"), 2,
                                   memoDescriptions_);
    sbUp_ = MakeArrowButton(this, "sbUp", true, QStringLiteral("Cacher la liste des fichiers"), 5);
    sbDown_ = MakeArrowButton(this, "sbDown", false,
                              QStringLiteral("Afficher la liste des fichiers"), 31);
    bGenererListe_ =
        MakeButton(this, "bGenererListe", QStringLiteral("Générer liste"),
                   QStringLiteral("Générer la liste des fichiers à partir des descriptions"), 240);
    bGenererArchive_ =
        MakeButton(this, "bGenererArchive", QStringLiteral("Générer archive"),
                   QStringLiteral("Copier les fichiers de la liste dans un dossier"), 331);
    memoFichiers_ = MakeMemo(this, "memoFichiers", 261);
    labelFichiers_ =
        MakeLabel(this, "labelFichiers", QStringLiteral("Fichiers :"), 247, memoFichiers_);

    sbOuvrirDossier_ =
        MakeArrowButton(this, "sbOuvrirDossier", false,
                        QStringLiteral("Ouvrir le dossier de la dernière commande"), 57);
    sbOuvrirDossier_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    sbOuvrirDossier_->setEnabled(false);
    labelCount_ = new QLabel(this);
    labelCount_->setObjectName(QStringLiteral("labelCompte"));
    labelCount_->setGeometry(86, 220, 150, 25);
    labelCount_->setWordWrap(true);

    setTabOrder(memoDescriptions_, bGenererListe_);
    setTabOrder(bGenererListe_, bGenererArchive_);
    setTabOrder(bGenererArchive_, memoFichiers_);

    connect(sbUp_, &QToolButton::clicked, this, &TformCommande::sbUpClick);
    connect(sbDown_, &QToolButton::clicked, this, &TformCommande::sbDownClick);
    connect(bGenererListe_, &QPushButton::clicked, this, &TformCommande::bGenererListeClick);
    connect(bGenererArchive_, &QPushButton::clicked, this, &TformCommande::bGenererArchiveClick);
    connect(sbOuvrirDossier_, &QToolButton::clicked, this, &TformCommande::sbOuvrirDossierClick);

    move(200, 108);
    sbUpClick();
}

// Gives the height that the title bar and borders add. A window 330 high outside and 300 inside
// gives 30. Before this dialog has been framed, the frame of its visible owner serves as an
// estimate.
int TformCommande::FrameHeight() const {
    // A window not yet framed has a frame geometry equal to its geometry.
    const int own = frameGeometry().height() - geometry().height();
    if (own > 0) return own;
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        const int inherited = owner->frameGeometry().height() - owner->geometry().height();
        if (inherited > 0) return inherited;
    }
    return 0;  // a platform without decorations, or nothing framed yet
}

void TformCommande::SetOuterHeight(int height) {
    outerHeight_ = height;
    frameUsed_ = FrameHeight();
    // Only a real change: a size asked again while the window manager is framing the window
    // would move it off the place where its frame was put.
    const QSize wanted(kWidth, height - frameUsed_);
    if (size() != wanted || minimumSize() != wanted || maximumSize() != wanted)
        setFixedSize(wanted);
}

void TformCommande::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window must not go through FormShow, which would empty both boxes.
    if (event->spontaneous()) return;
    FormShow();
    // The frame may be known only once the window is on the screen.
    QTimer::singleShot(0, this, [this] { SetOuterHeight(outerHeight_); });
}

// The comparison keeps ordinary moves from resizing the window. SetOuterHeight records the new
// frame, so a move caused by the resize itself finds nothing left to do.
void TformCommande::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Framing by the window manager moves the window's inside: the frame is known now.
    if (FrameHeight() != frameUsed_) SetOuterHeight(outerHeight_);
}

void TformCommande::keyPressEvent(QKeyEvent* event) {
    if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
}

void TformCommande::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TformCommande::FormShow() {
    WaitCursor wait;
    sbUpClick();
    memoDescriptions_->clear();
    memoFichiers_->clear();
    labelCount_->clear();
    memoDescriptions_->setFocus();
}

// The clips are read from the sound file when the list is generated, not kept while the
// dialog is open: opening stays instant whatever the size of the catalogue.
void TformCommande::FormHide() {}

void TformCommande::bGenererListeClick() {
    BusyGuard busy(bGenererListe_, bGenererArchive_);
    GeneratedList result = catalogue_.SonFile
                               ? GenerateList(*catalogue_.SonFile, LinesOf(memoDescriptions_), true)
                               : GenerateList(ListeSons{}, LinesOf(memoDescriptions_), true);
    std::size_t found = result.fileNames.size();
    if (!result.approximate.empty()) {
        // Matches of the loose comparison: the accepted ones are listed, the lines of the
        // others stay in the descriptions box.
        busy.End();
        const std::vector<bool> accepted = options_.chooseApproximate(this, result.approximate);
        for (std::size_t i = 0; i < result.approximate.size(); ++i) {
            if (i < accepted.size() && accepted[i]) {
                result.fileNames.push_back(result.approximate[i].fileName);
                ++found;
            } else {
                result.remainingLines.push_back(result.approximate[i].line);
            }
        }
    }
    memoDescriptions_->setPlainText(QString::fromStdString(JoinLines(result.remainingLines)));
    if (!result.fileNames.empty()) {
        std::vector<std::string> files = LinesOf(memoFichiers_);
        for (const std::string& f : result.fileNames) files.push_back(Cp1252ToUtf8(f));
        memoFichiers_->setPlainText(QString::fromStdString(JoinLines(files)));
    }
    labelCount_->setText(
        QStringLiteral("Lignes trouvées : %1\nnon trouvées : %2")
            .arg(QString::fromStdString(GroupDigits(static_cast<std::int64_t>(found))),
                 QString::fromStdString(
                     GroupDigits(static_cast<std::int64_t>(result.remainingLines.size())))));
    if (!result.setAside.empty()) {
        busy.End();
        Boxes().error(this, QStringLiteral("Ces sons ne sont pas listés, leur nom de fichier "
                                           "n'est pas valable :\n") +
                                QString::fromStdString(JoinLines(result.setAside)));
    }
}

void TformCommande::bGenererArchiveClick() {
    BusyGuard busy(bGenererListe_, bGenererArchive_);
    const std::string folder = OrderFolderPath(options_.desktopFolder(), options_.draw());
    if (Status st = CreateOrderFolder(folder); !st) {
        busy.End();
        Boxes().error(this, QString::fromStdString(st.message()));
        return;
    }
    lastFolder_ = folder;
    sbOuvrirDossier_->setEnabled(true);
    std::vector<std::string> setAside;
    const Status st =
        CopyOrderFiles(catalogue_.folders.BaseWAV, folder, LinesOf(memoFichiers_), &setAside);
    busy.End();
    if (!st) {
        Boxes().applicationError(this, QString::fromStdString(st.message()));
        return;
    }
    QString text = QStringLiteral("La commande a été générée dans le dossier") + QLatin1Char('\n') +
                   QString::fromStdString(folder);
    if (!setAside.empty())
        text += QStringLiteral(
                    "\n\nCes fichiers n'ont pas été copiés (nom refusé, ou pas un fichier "
                    "ordinaire du dossier des sons) :\n") +
                QString::fromStdString(JoinLines(setAside));
    Boxes().information(this, text);
}

void TformCommande::sbOuvrirDossierClick() {
    if (lastFolder_.empty()) return;
    const QString folder = QString::fromStdString(lastFolder_);
    if (!QFileInfo(folder).isDir()) {
        Boxes().error(
            this,
            QStringLiteral("Le dossier de la dernière commande n'existe plus :\n%1").arg(folder));
        return;
    }
    const QPointer<TformCommande> self(this);
    auto failed = [self, folder] {
        if (!self) return;
        Boxes().error(self, QStringLiteral("Aucun gestionnaire de fichiers n'a ouvert le dossier "
                                           "de la dernière commande. Il se trouve ici :\n%1")
                                .arg(folder));
    };
    (gFolderOpener ? gFolderOpener : OpenWithDesktop)(folder, this, failed);
}

void TformCommande::sbUpClick() {
    sbUp_->setEnabled(false);
    sbDown_->setEnabled(true);
    labelFichiers_->setVisible(false);
    memoFichiers_->setVisible(false);
    SetOuterHeight(kReducedHeight);
}

void TformCommande::sbDownClick() {
    sbUp_->setEnabled(true);
    sbDown_->setEnabled(false);
    labelFichiers_->setVisible(true);
    memoFichiers_->setVisible(true);
    SetOuterHeight(kFullHeight);
}

}  // namespace zib::gui
