/*
 * Shows the folder tree around one current folder and lets the user take that folder as any of
 * three folder values. Every move goes through SetCurrentFolder, which checks the path, keeps it
 * in currentFolder_ and rebuilds the list. The pencil buttons all end in TakeCurrentFolder, which
 * converts currentFolder_ to the stored form and writes it straight into the caller's Folders.
 * Each showing runs FormShow again, so the list and the three labels follow what changed on disk
 * or in the values meanwhile.
 */
#include "gui/PathsDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "core/text/Cp1252.h"
#include "gui/Fields.h"
#include "gui/Icons.h"
#include "gui/MessageBoxes.h"
#include "gui/WindowRules.h"

namespace zib::gui {

namespace {

// Each row carries its full path under this role, because its visible text is only an indented
// folder name.
constexpr int kPathRole = Qt::UserRole;
constexpr int kRowHeight = 16;

// Building the item with the list as parent appends it and gives the list its ownership. The fixed
// height matches the whole-row calculation in the constructor.
QListWidgetItem* AddRow(QListWidget* list, const QIcon& icon, const QString& text,
                        const QString& path) {
    auto* item = new QListWidgetItem(icon, text, list);
    item->setData(kPathRole, path);
    item->setSizeHint(QSize(0, kRowHeight));
    return item;
}

// With Qt::TabFocus a click on the pencil leaves the focus where it was, for instance in the
// folder list.
QToolButton* MakePencil(QWidget* parent, const char* name, int left, int top, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, 15, 15);
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(hint);
    button->setIcon(icons::Pencil());
    button->setIconSize(QSize(13, 13));
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(left, top, width, height);
    return label;
}

}  // namespace

// Only a reference to the folders is kept, so they must outlive the dialog.
TformChemins::TformChemins(Folders& folders, QWidget* parent)
    : QDialog(parent, Qt::Dialog | kCloseBoxOnly | Qt::MSWindowsFixedSizeDialogHint),
      folders_(folders) {
    setObjectName(QStringLiteral("formChemins"));
    setWindowTitle(QStringLiteral("Chemins d'accès"));
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setFixedSize(258, 273);
    move(276, 357);

    // The current folder's full path, where a drive selector would stand.
    editDossier_ = new QLineEdit(this);
    editDossier_->setObjectName(QStringLiteral("editDossier"));
    editDossier_->setReadOnly(true);
    editDossier_->setGeometry(5, 10, 246, 19);

    DirectoryListBox_ = new QListWidget(this);
    DirectoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox_->setSelectionMode(QAbstractItemView::SingleSelection);
    DirectoryListBox_->setUniformItemSizes(true);
    // Rows of 16 pixels and whole rows in sight: the list's inside is as high as five rows
    // (84 pixels with the designed border); a name too long for the width is cut with "…".
    DirectoryListBox_->setIconSize(QSize(16, 16));
    DirectoryListBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DirectoryListBox_->setTextElideMode(Qt::ElideRight);
    const int border = 2 * DirectoryListBox_->frameWidth();
    // With a frame 1 pixel wide, border is 2, rows is (84 - 2) / 16 = 5 and the list is 5 * 16 + 2
    // = 82 high. At least one row stays, however thick the style's frame.
    const int rows = std::max(1, (84 - border) / kRowHeight);
    DirectoryListBox_->setGeometry(5, 35, 246, rows * kRowHeight + border);
    // The filter sees Enter before the list does, which lets eventFilter open the highlighted
    // folder.
    DirectoryListBox_->installEventFilter(this);
    // Only a double-click or Enter opens a folder; a single click highlights it.
    connect(DirectoryListBox_, &QListWidget::itemDoubleClicked, this, &TformChemins::OpenItem);

    MakeLabel(this, "labelDB", QStringLiteral("Où trouver les bases de données ?"), 5, 130, 165, 13)
        ->adjustSize();
    MakeLabel(this, "labelWAV", QStringLiteral("Où trouver les sons ?"), 5, 180, 100, 13)
        ->adjustSize();
    MakeLabel(this, "labelHTML", QStringLiteral("Où placer les pages HTML ?"), 5, 230, 136, 13)
        ->adjustSize();
    // These labels start empty and 0 pixels wide; ShowValue gives them their text and their width.
    labelCheminDB_ = MakeLabel(this, "labelCheminDB", QString(), 15, 150, 0, 13);
    labelCheminWAV_ = MakeLabel(this, "labelCheminWAV", QString(), 15, 200, 0, 13);
    labelCheminHTML_ = MakeLabel(this, "labelCheminHTML", QString(), 15, 250, 0, 13);

    connect(
        MakePencil(this, "sbDB", 235, 130, QStringLiteral("Prendre ce dossier pour le catalogue")),
        &QToolButton::clicked, this, &TformChemins::sbDBClick);
    connect(MakePencil(this, "sbWAV", 235, 180, QStringLiteral("Prendre ce dossier pour les sons")),
            &QToolButton::clicked, this, &TformChemins::sbWAVClick);
    connect(MakePencil(this, "sbHTML", 235, 230, QStringLiteral("Prendre ce dossier pour le site")),
            &QToolButton::clicked, this, &TformChemins::sbHTMLClick);

    // The folder list takes the focus first, then the path line.
    setTabOrder(DirectoryListBox_, editDossier_);
    DirectoryListBox_->setFocus();

    // Created once at start-up: the first showing finds the program's working folder.
    SetCurrentFolder(QDir::currentPath());
}

// A refused path leaves the current folder and the list as they were. An accepted one is made
// absolute and cleaned, which removes "..", doubled separators and a final "/"; FillFolderList and
// the upward walk in FormShow count on that form.
bool TformChemins::SetCurrentFolder(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) return false;
    currentFolder_ = QDir::cleanPath(info.absoluteFilePath());
    FillFolderList();
    return true;
}

void TformChemins::FillFolderList() {
    SetFieldText(editDossier_, currentFolder_);
    editDossier_->setToolTip(currentFolder_);

    DirectoryListBox_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The folders from the root down to the current one, each shown open and indented by
    // its depth, then the folders inside the current one.
    QStringList parts = currentFolder_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For "/srv/sons" the rows are "/", then "srv" indented by 2 spaces and "sons" by 4, and the
    // folders inside "sons" follow with 6. The test on "/" keeps the first step from giving
    // "//srv".
    QString path = QStringLiteral("/");
    QListWidgetItem* current = AddRow(DirectoryListBox_, open, QStringLiteral("/"), path);
    int depth = 0;
    for (const QString& part : parts) {
        path = (path == QLatin1String("/") ? path : path + QLatin1Char('/')) + part;
        ++depth;
        current =
            AddRow(DirectoryListBox_, open, QString(depth * 2, QLatin1Char(' ')) + part, path);
    }
    const QDir dir(currentFolder_);
    // Hidden folders are not listed, since QDir::Hidden is not among the filters.
    const QStringList children =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& child : children) {
        AddRow(DirectoryListBox_, closed, QString((depth + 1) * 2, QLatin1Char(' ')) + child,
               dir.absoluteFilePath(child));
    }
    DirectoryListBox_->setCurrentItem(current);
    DirectoryListBox_->scrollToItem(current);
}

void TformChemins::OpenItem(QListWidgetItem* item) {
    if (!item) return;
    // The path is copied out of the item first: SetCurrentFolder clears the list, which deletes
    // the item.
    const QString path = item->data(kPathRole).toString();
    if (path == currentFolder_) return;
    if (!SetCurrentFolder(path)) FillFolderList();  // vanished meanwhile: show what is there
}

bool TformChemins::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DirectoryListBox_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true stops the key here, so it does not go on to the dialog's own handling of
        // Enter. An empty selection gives a null item, which OpenItem ignores.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenItem(DirectoryListBox_->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TformChemins::keyPressEvent(QKeyEvent* event) {
    // An Escape that SwallowEscape takes never reaches QDialog, which would close the window on
    // it.
    if (!SwallowEscape(event)) QDialog::keyPressEvent(event);
}

void TformChemins::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TformChemins::FormShow() {
    // The folder left open last time may have gone: fall back to the nearest one above.
    QString folder = currentFolder_;
    // If "/a/b" was removed while "/a/b/c" was current, the walk tries "/a/b" and stops at "/a".
    // The root ends it in every case.
    while (!QFileInfo(folder).isDir() && folder != QLatin1String("/"))
        folder = QFileInfo(folder).path();
    // Called even when the folder has not changed, so that folders created or removed since the
    // last showing are seen.
    SetCurrentFolder(folder);
    ShowValue(labelCheminDB_, folders_.BaseDB);
    ShowValue(labelCheminWAV_, folders_.BaseWAV);
    ShowValue(labelCheminHTML_, folders_.BaseHTML);
}

void TformChemins::sbDBClick() { TakeCurrentFolder(folders_.BaseDB, labelCheminDB_); }
void TformChemins::sbWAVClick() { TakeCurrentFolder(folders_.BaseWAV, labelCheminWAV_); }
void TformChemins::sbHTMLClick() { TakeCurrentFolder(folders_.BaseHTML, labelCheminHTML_); }

// The length is measured after the conversion, when each character is one byte, and includes the
// final "/": a path of 254 characters without it passes (255), one of 255 is refused (256). The
// root already ends with "/" and stays as it is.
Result<std::string> TformChemins::FolderValue(const QString& path) {
    QString withSeparator = path;
    if (!withSeparator.endsWith(QLatin1Char('/'))) withSeparator += QLatin1Char('/');
    Result<std::string> converted = Utf8ToCp1252(withSeparator.toStdString());
    if (!converted)
        return Result<std::string>::Fail("Le dossier « " + path.toStdString() +
                                         " » ne peut pas être retenu : " + converted.message());
    // A folder value holds at most 255 characters; a cut path would name another folder.
    if (converted->size() > 255)
        return Result<std::string>::Fail(
            "Le dossier « " + path.toStdString() +
            " » ne peut pas être retenu : son chemin dépasse 255 caractères.");
    return converted;
}

void TformChemins::TakeCurrentFolder(std::string& target, QLabel* label) {
    Result<std::string> value = FolderValue(currentFolder_);
    // On a refusal neither the value nor its label changes, so the previous folder stays in use.
    if (!value) {
        Boxes().error(this, QString::fromStdString(value.message()));
        return;
    }
    target = std::move(*value);
    ShowValue(label, target);
}

// The values are held in Windows-1252 and must be converted back for display. A long path can run
// past the window's fixed width, so the tooltip repeats it whole.
void TformChemins::ShowValue(QLabel* label, const std::string& value) {
    label->setText(QString::fromStdString(Cp1252ToUtf8(value)));
    label->setToolTip(label->text());
    label->adjustSize();
}

}  // namespace zib::gui
