/*
 * Edits the sound catalogue one record at a time. The sound file's current position is the shared
 * state: navigation, searches and deletion move it, then ShowCurrent reads that record and
 * AfficherSon fills the fields and the scroll bar. Typed text reaches the file only through
 * sbValiderClick, which converts and checks it before calling Store. Keys arrive through
 * eventFilter or keyPressEvent in HandleKey, which calls the same handlers as the buttons. A check
 * of the clips runs on its own thread: sbVerifierClick starts it, SuivreVerification polls it from
 * a timer, and FinirVerification joins it and shows the report.
 */
#include "gui/SonDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Import.h"
#include "core/catalogue/Rules.h"
#include "core/catalogue/Search.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "gui/CheckDialog.h"
#include "gui/ClipPlayer.h"
#include "gui/Fields.h"
#include "gui/Icons.h"
#include "gui/ImportDialog.h"
#include "gui/WindowRules.h"

namespace zib::gui {

namespace {

// "n / N", the figures grouped by three.
QString Position(std::int64_t position, std::int64_t count) {
    return QString::fromStdString(GroupDigits(position) + " / " + GroupDigits(count));
}

}  // namespace

// The layout is in pixels, inside a client area of 489 by 220. The fields end at 85 + 400 = 485,
// the edge that also bounds the format and position labels, and the scroll bar takes the bottom 17
// pixels. Changing one width means checking the others.
TFormSon::TFormSon(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent)
    : RecordDialog(catalogue, QStringLiteral("Gestion des sons"), 489, 220,
                   Placement::CentredOnScreen, parent, kSystemMenuOnly),
      regional_(regional) {
    setObjectName(QStringLiteral("FormSon"));

    // Labels on the left, the four 400-pixel fields flush to the right.
    const int x = 85, w = 400, h = 21, lw = x - 6;
    cbAuteur = new QComboBox(this);
    cbAuteur->setObjectName(QStringLiteral("cbAuteur"));
    cbAuteur->setEditable(false);
    cbAuteur->setGeometry(QRect(x, 8, w, h));
    editFichier = AddEdit(QStringLiteral("editFichier"), QRect(x, 36, w, h));
    editDescription = AddEdit(QStringLiteral("editDescription"), QRect(x, 64, w, h));
    editDateAjout = AddEdit(QStringLiteral("editDateAjout"), QRect(x, 92, w, h));
    AddLabel(QStringLiteral("Auteur"), QRect(4, 12, lw, 13), cbAuteur);
    AddLabel(QStringLiteral("Fichier"), QRect(4, 40, lw, 13), editFichier);
    AddLabel(QStringLiteral("Description"), QRect(4, 68, lw, 13), editDescription);
    AddLabel(QStringLiteral("Date d'ajout"), QRect(4, 96, lw, 13), editDateAjout);
    const QString size = QStringLiteral("Taille du fichier");
    // Measured in the dialog's font, since the size and format labels are placed from the end of
    // this caption.
    const int tw = fontMetrics().horizontalAdvance(size) + 2;
    Label1 = AddLabel(size, QRect(4, 124, tw, 13));
    Label1->setObjectName(QStringLiteral("Label1"));
    // As wide as the largest size a record holds, "2 147 483 647 octets".
    const int sw = fontMetrics().horizontalAdvance(QString::fromStdString(
                       ExactSize(std::numeric_limits<std::int32_t>::max()))) +
                   8;
    labelTailleFichier = AddLabel(QStringLiteral("inconnue"), QRect(4 + tw + 8, 124, sw, 13));
    labelTailleFichier->setObjectName(QStringLiteral("labelTailleFichier"));
    // The duration and format of the clip's WAV file, beside its size.
    labelFormat = AddLabel(QString(), QRect(4 + tw + 8 + sw, 124, 485 - (4 + tw + 8 + sw), 13));
    labelFormat->setObjectName(QStringLiteral("labelFormat"));

    // "…" between the caption "Fichier" and its field: the file chooser.
    sbBrowse = AddPictureButton(QStringLiteral("sbParcourir"), QIcon(),
                                QStringLiteral("Choisir le fichier dans le dossier des sons "
                                               "(Ctrl+O)"),
                                QRect(x - 26, 36, 24, h));
    sbBrowse->setText(QStringLiteral("…"));

    const int y = 152;
    sbAjouter = AddPictureButton(QStringLiteral("sbAjouter"), icons::SheetWithRedArrow(),
                                 QStringLiteral("Ajouter un son"), QRect(x, y, 25, 25));
    sbValider = AddPictureButton(QStringLiteral("sbValider"), icons::RedCheck(),
                                 QStringLiteral("Valider les données"), QRect(x + 25, y, 25, 25));
    sbSupprimer = AddPictureButton(QStringLiteral("sbSupprimer"), icons::RedCross(),
                                   QStringLiteral("Supprimer le son"), QRect(x + 50, y, 25, 25));
    sbRechercher =
        AddPictureButton(QStringLiteral("sbRechercher"), icons::MagnifyingGlass(),
                         QStringLiteral("Rechercher par auteur"), QRect(x + 75, y, 25, 25));
    sbVerifier = AddPictureButton(QStringLiteral("sbVerifier"), icons::SpeakerWithCheck(),
                                  QStringLiteral("Vérifier les sons"), QRect(x + 100, y, 25, 25));

    sbImporter = AddPictureButton(QStringLiteral("sbImporter"),
                                  style()->standardIcon(QStyle::SP_DialogOpenButton),
                                  QStringLiteral("Importer les fichiers WAV qu'aucun son ne nomme"),
                                  QRect(x + 125, y, 25, 25));
    sbListen =
        AddPictureButton(QStringLiteral("sbEcouter"), style()->standardIcon(QStyle::SP_MediaPlay),
                         QStringLiteral("Écouter le son (Ctrl+L) ; cliquer encore l'arrête"),
                         QRect(x + 150, y, 25, 25));
    player_ = new ClipPlayer(this);
    connect(player_, &ClipPlayer::fini, this,
            [this] { sbListen->setIcon(style()->standardIcon(QStyle::SP_MediaPlay)); });
    // The checking thread touches no widget. This timer looks at its counters every 30 ms from the
    // window's own thread, and runs only while a pass is under way.
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(30);
    connect(checkTimer_, &QTimer::timeout, this, &TFormSon::SuivreVerification);
    connect(player_, &ClipPlayer::failure, this,
            [this](const QString& message) { Boxes().error(this, message); });
    // The search by text, then the position "n / N", in the rest of the button row.
    editSearch = AddEdit(QStringLiteral("editRecherche"), QRect(x + 179, y + 2, 150, h));
    editSearch->setToolTip(
        QStringLiteral("Texte à chercher dans les descriptions et les noms de fichiers "
                       "(Ctrl+F, Entrée : son suivant)"));
    editSearch->setPlaceholderText(QStringLiteral("Rechercher…"));
    sbFindText =
        AddPictureButton(QStringLiteral("sbChercherTexte"), icons::MagnifyingGlass(),
                         QStringLiteral("Rechercher le texte (Entrée)"), QRect(x + 331, y, 25, 25));
    // Wide enough for the largest position and count, right-aligned on the fields' edge.
    const QString largest = Position(std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::max());
    const int pw = fontMetrics().horizontalAdvance(largest) + 4;
    labelPosition = AddLabel(QString(), QRect(485 - pw, y + 30, pw, 13));
    labelPosition->setObjectName(QStringLiteral("labelPosition"));
    labelPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    scrollbar = new QScrollBar(Qt::Horizontal, this);
    scrollbar->setObjectName(QStringLiteral("scrollbar"));
    scrollbar->setGeometry(QRect(0, 220 - 17, 489, 17));
    scrollbar->setFocusPolicy(Qt::StrongFocus);
    // The bar counts from 1 and the file from 0. Until AjusterScrollbar knows a record count, the
    // bar is held at 1 .. 1 and disabled.
    scrollbar->setMinimum(1);
    scrollbar->setMaximum(1);
    scrollbar->setSingleStep(1);
    scrollbar->setPageStep(50);
    scrollbar->setEnabled(false);

    // Each call places its second control just after its first, so the pairs must form one chain
    // in this order. A new control goes in by splitting a pair.
    setTabOrder(cbAuteur, editFichier);
    setTabOrder(editFichier, editDescription);
    setTabOrder(editDescription, editDateAjout);
    setTabOrder(editDateAjout, scrollbar);
    setTabOrder(scrollbar, sbAjouter);
    setTabOrder(sbAjouter, sbValider);
    setTabOrder(sbValider, sbSupprimer);
    setTabOrder(sbSupprimer, sbRechercher);
    setTabOrder(sbRechercher, sbVerifier);
    setTabOrder(sbVerifier, sbImporter);
    setTabOrder(sbImporter, sbListen);
    setTabOrder(sbListen, editSearch);
    setTabOrder(editSearch, sbFindText);
    setTabOrder(sbFindText, sbBrowse);

    connect(sbAjouter, &QToolButton::clicked, this, &TFormSon::sbAjouterClick);
    connect(sbValider, &QToolButton::clicked, this, &TFormSon::sbValiderClick);
    connect(sbSupprimer, &QToolButton::clicked, this, &TFormSon::sbSupprimerClick);
    connect(sbRechercher, &QToolButton::clicked, this, &TFormSon::sbRechercherClick);
    connect(sbVerifier, &QToolButton::clicked, this, &TFormSon::sbVerifierClick);
    // AjusterScrollbar blocks the signals, so only the user's moves arrive here.
    connect(scrollbar, &QScrollBar::valueChanged, this, &TFormSon::scrollbarChange);
    connect(sbImporter, &QToolButton::clicked, this, &TFormSon::sbImporterClick);
    connect(sbListen, &QToolButton::clicked, this, &TFormSon::sbListenClick);
    connect(sbBrowse, &QToolButton::clicked, this, &TFormSon::sbBrowseClick);
    connect(sbFindText, &QToolButton::clicked, this, &TFormSon::sbFindTextClick);
    // The filters are installed at the end because findChildren returns only the controls that
    // exist already. One created later would not pass its keys to HandleKey first.
    editFichier->installEventFilter(this);
    // The dialog's keys reach it before the control that has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool TFormSon::eventFilter(QObject* watched, QEvent* event) {
    // Only keys for controls whose window is this dialog are taken; a child that is a window of
    // its own keeps its keys. Returning true stops the event before the control sees it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        HandleKey(static_cast<QKeyEvent*>(event), watched))
        return true;
    if (watched == editFichier && event->type() == QEvent::FocusOut) {
        // Focus moving to another control of the dialog; not another window or a popup.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            editFichierExit();
    }
    // A focus event goes on to the field even after the name was completed, so the field still
    // does its own work on losing the focus.
    return RecordDialog::eventFilter(watched, event);
}

void TFormSon::AjusterScrollbar() {
    // Without this, setRange and setValue could send valueChanged to scrollbarChange, which would
    // read a record and write over the fields in the middle of a display.
    const QSignalBlocker block(scrollbar);
    // No sound file counts as -1 and takes the same branch as an empty one. With 3 records and the
    // first one current, the bar stands at 1 in 1 .. 3 and the label reads "1 / 3".
    const std::int32_t count = catalogue_.SonFile ? catalogue_.SonFile->Count() : -1;
    if (count > 0) {
        scrollbar->setRange(1, count);
        scrollbar->setValue(catalogue_.SonFile->Current() + 1);
        scrollbar->setEnabled(true);
        labelPosition->setText(Position(catalogue_.SonFile->Current() + 1, count));
    } else {
        labelPosition->setText(QStringLiteral("0 / 0"));
        // No record: the range 1 .. Count does not exist.
        scrollbar->setRange(1, 1);
        scrollbar->setValue(1);
        scrollbar->setEnabled(false);
    }
}

void TFormSon::AfficherSon(const TSonRec& rec) {
    // An author number outside the list selects nothing rather than someone else. With 5 authors,
    // 4 selects the last one and 5 gives -1.
    cbAuteur->setCurrentIndex(rec.Auteur >= 0 && rec.Auteur < cbAuteur->count() ? rec.Auteur : -1);
    SetFieldText(editFichier, Shown(rec.Fichier));
    SetFieldText(editDescription, Shown(rec.Description));
    SetFieldText(editDateAjout, QString::fromStdString(DateTimeToStr(rec.DateAjout, regional_)));
    labelTailleFichier->setText(rec.Taille > 0 ? QString::fromStdString(ExactSize(rec.Taille))
                                               : QStringLiteral("inconnue"));
    // FormatOf opens the WAV file on disk, so displaying a record costs a file access; an empty
    // name avoids it.
    labelFormat->setText(rec.Fichier.empty() ? QString() : FormatOf(rec.Fichier));
    AjusterScrollbar();
}

// Shows the record at the file's current position, so callers move the file first. Anything typed
// and not validated is replaced, while add mode is left as it is. With no record, the fields show
// no author and the present date.
void TFormSon::ShowCurrent() {
    TSonRec rec;
    if (catalogue_.SonFile && catalogue_.SonFile->Count() > 0) {
        catalogue_.SonFile->GetRecord(rec);
    } else {
        rec.Auteur = -1;
        rec.DateAjout = Now();
    }
    AfficherSon(rec);
}

void TFormSon::FormShow() {
    std::vector<std::string> authors;
    if (catalogue_.AuteurFile) catalogue_.AuteurFile->FillComboBox(authors);
    cbAuteur->clear();
    // The position in this list is the author number stored in a record (rec.Auteur), so the names
    // must stay in the order FillComboBox gives them: sorting the box would attach clips to the
    // wrong authors.
    for (const std::string& a : authors) cbAuteur->addItem(Shown(a));
    cbAuteur->setCurrentIndex(-1);
    // Each showing starts again at the first clip, whatever was current when the dialog was
    // closed.
    if (catalogue_.SonFile) catalogue_.SonFile->First();
    ShowCurrent();
}

void TFormSon::scrollbarChange(int position) {
    CSonFile* file = catalogue_.SonFile.get();
    // Bar position 50 is record 49. A position outside 1 .. Count is ignored, and with an empty
    // file that means every position.
    if (!file || position < 1 || position > file->Count()) return;
    file->GoToRecord(position - 1);
    ShowCurrent();
}

// Only the fields and AddMode_ change here: the file keeps its position and nothing is appended
// before a successful validation. The chosen author stays selected for the new clip.
void TFormSon::sbAjouterClick() {
    editFichier->setFocus();
    editFichier->clear();
    editDescription->clear();
    editDateAjout->setText(QString::fromStdString(DateTimeToStr(Now(), regional_)));
    labelTailleFichier->setText(QStringLiteral("inconnue"));
    labelFormat->clear();
    AddMode_ = true;
}

// Every test comes before Store, so a refusal at any of them leaves the file, the typed text and
// add mode untouched. The first failing test is the one reported, and the later ones do not run.
void TFormSon::sbValiderClick() {
    TSonRec rec;
    rec.Auteur = cbAuteur->currentIndex();
    if (!ReadField(editFichier, QStringLiteral("Fichier"), rec.Fichier)) return;
    if (!ReadField(editDescription, QStringLiteral("Description"), rec.Description)) return;
    PrepareInput(rec);
    const std::string dateText = editDateAjout->text().toStdString();
    // Read with the same regional settings that AfficherSon used to write the date, so a date left
    // unedited is parsed in the form it was shown in.
    const auto date = StrToDateTime(dateText, regional_);
    if (!date) {
        Boxes().applicationError(this, BadDateMessage(DateConversionError(dateText), regional_));
        return;
    }
    rec.DateAjout = *date;
    rec.Taille = 0;  // the sound file measures the WAV file

    // Empty fields, then the catalogue's rules (a name that is no plain file of the sound
    // folder, a line break or a tab pasted into a field).
    if (Status st = CheckInput(rec); !st) {
        RefuseValidation(QString::fromStdString(st.message()));
        return;
    }
    // A WAV file too large for the record's size would be stored as -1.
    if (CSonFile* file = catalogue_.SonFile.get()) {
        if (Status st = file->CheckWavFits(rec.Fichier); !st) {
            RefuseValidation(QString::fromStdString(st.message()));
            return;
        }
    }
    if (!Store(catalogue_.SonFile.get(), rec)) return;  // the fields keep what was typed
    // Also adjusts the scroll bar and the position, whose count has changed after an append.
    AfficherSon(rec);
}

void TFormSon::sbSupprimerClick() {
    CSonFile* file = catalogue_.SonFile.get();
    if (file && file->Count() > 0) {
        TSonRec rec;
        // The question names the stored record and not the fields, which may hold text typed
        // since. This is the record DeleteRecord then removes, as nothing moves the file in
        // between.
        file->GetRecord(rec);
        const QString question =
            QStringLiteral("Supprimer le son « %1 » (%2) ?\nLe son est retiré du catalogue.")
                .arg(Shown(rec.Description), Shown(rec.Fichier));
        if (!Boxes().question(this, QStringLiteral("Supprimer le son"), question)) return;
        Status st = file->DeleteRecord();
        // Only a successful removal moves the position, one step back; after a failure the same
        // record stays current.
        if (st)
            file->Prior();
        else
            ReportFailure(st);
    }
    // Reached after a removal, a failed one or with an empty file. Answering no returns earlier
    // and so keeps what was typed.
    ShowCurrent();
}

void TFormSon::sbRechercherClick() {
    CSonFile* file = catalogue_.SonFile.get();
    if (!file || file->Count() <= 0) {
        ShowCurrent();
        return;
    }
    // The author is read from the box before ShowCurrent, which sets the box back to the author of
    // the record it shows. No GoToRecord follows: the display shows whichever record the search
    // left current.
    const SearchResult r = FindAuthor(*file, cbAuteur->currentIndex(), file->Current());
    ShowCurrent();
    // A search that found nothing gives no message here, as index is then negative; the fields
    // simply show the current record again.
    if (r.index >= 0 && r.wrapped)
        Boxes().information(this, QStringLiteral("Fin des sons atteinte : la recherche a repris "
                                                 "au premier son."));
}

void TFormSon::sbFindTextClick() {
    CSonFile* file = catalogue_.SonFile.get();
    const QString typed = editSearch->text();
    // Blank text is not searched for: the focus goes to the search field so that the user can
    // type.
    if (typed.trimmed().isEmpty()) {
        editSearch->setFocus();
        return;
    }
    std::string text;
    // Converted because the records hold Windows-1252. A character outside it is reported by
    // ReadField, under the name "Recherche", and the search does not start.
    if (!ReadField(editSearch, QStringLiteral("Recherche"), text)) return;
    if (!file || file->Count() <= 0) {
        Boxes().information(this, QStringLiteral("Aucun son ne contient « %1 ».").arg(typed));
        return;
    }
    const SearchResult r = FindText(*file, text, file->Current());
    // Returns before ShowCurrent, so a text that is found nowhere leaves unvalidated typing in the
    // fields.
    if (r.index < 0) {
        Boxes().information(this, QStringLiteral("Aucun son ne contient « %1 ».").arg(typed));
        return;
    }
    ShowCurrent();
    if (r.wrapped)
        Boxes().information(this, QStringLiteral("Fin des sons atteinte : la recherche a repris "
                                                 "au premier son."));
}

// Brings any index into the file's range, which lets the callers add or subtract 1 without testing
// the ends. With 10 clips, going on from 9 asks for 10 and stays at 9, and going back from 0 asks
// for -1 and stays at 0. An empty file returns first, since its last index would be -1.
void TFormSon::MoveTo(std::int32_t index) {
    CSonFile* file = catalogue_.SonFile.get();
    if (!file || file->Count() <= 0) return;
    if (index < 0) index = 0;
    if (index > file->Count() - 1) index = file->Count() - 1;
    file->GoToRecord(index);
    ShowCurrent();
}

void TFormSon::MoveFirst() { MoveTo(0); }
void TFormSon::MoveLast() {
    if (catalogue_.SonFile) MoveTo(catalogue_.SonFile->Count() - 1);
}
void TFormSon::MoveNext() {
    if (catalogue_.SonFile) MoveTo(catalogue_.SonFile->Current() + 1);
}
void TFormSon::MovePrevious() {
    if (catalogue_.SonFile) MoveTo(catalogue_.SonFile->Current() - 1);
}

// Carries out the dialog's shortcuts and returns true when the key was one of them. `target` is
// the control the key was meant for, or the dialog itself when called from keyPressEvent; Delete
// and Enter depend on it.
bool TFormSon::HandleKey(QKeyEvent* event, QObject* target) {
    const int key = event->key();
    // Only these three modifiers count. The keypad flag is masked out, so Page Down or Enter on
    // the numeric keypad passes for an unmodified key.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    if (mods == Qt::NoModifier && key == Qt::Key_PageDown) {
        MoveNext();
    } else if (mods == Qt::NoModifier && key == Qt::Key_PageUp) {
        MovePrevious();
    } else if (ctrl && key == Qt::Key_Home) {
        // Taken in text fields too, where Ctrl+Home and Ctrl+End would otherwise move the cursor.
        MoveFirst();
    } else if (ctrl && key == Qt::Key_End) {
        MoveLast();
    } else if (ctrl && key == Qt::Key_N) {
        sbAjouterClick();
    } else if (ctrl && key == Qt::Key_F) {
        editSearch->setFocus();
        editSearch->selectAll();
    } else if (ctrl && key == Qt::Key_L) {
        sbListenClick();
    } else if (ctrl && key == Qt::Key_O) {
        sbBrowseClick();
    } else if (mods == Qt::NoModifier && key == Qt::Key_Delete &&
               !qobject_cast<QLineEdit*>(target)) {
        // In a text field the key deletes characters.
        sbSupprimerClick();
    } else if ((mods == Qt::NoModifier || mods == Qt::KeypadModifier) &&
               (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Enter searches in the search field, clicks a button that has the focus, and validates
        // the record anywhere else.
        if (target == editSearch) {
            sbFindTextClick();
        } else if (auto* b = qobject_cast<QToolButton*>(target)) {
            b->click();
        } else {
            // Enter does not move the focus, so no FocusOut comes to complete the file name; it
            // has to be done before the validation reads the field.
            if (target == editFichier) editFichierExit();
            sbValiderClick();
        }
    } else {
        return false;
    }
    return true;
}

// Serves keys delivered to the dialog itself. Those that HandleKey leaves go to RecordDialog,
// which deals with Escape.
void TFormSon::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event, this)) return;
    RecordDialog::keyPressEvent(event);
}

QString TFormSon::FormatOf(const std::string& fileName) const {
    // The name is tested before a path is made from it. One that CheckFile refuses gives an empty
    // label and no file is opened.
    if (!CheckFile(fileName)) return QString();
    WavFacts facts;
    const Status st = ReadWavFacts(ToFsPath(WavPath(catalogue_.folders.BaseWAV, fileName)), facts);
    // A file that cannot be read puts its reason in the label. A message box would come up at each
    // such record while scrolling.
    if (!st) return QString::fromStdString(st.message());
    return QString::fromStdString(DescribeWav(facts, regional_));
}

void TFormSon::sbBrowseClick() {
    auto* chooser = new QFileDialog(this, QStringLiteral("Choisir le fichier du son"),
                                    QString::fromStdString(ToFsPath(catalogue_.folders.BaseWAV)),
                                    QStringLiteral("Sons WAV (*.wav *.WAV)"));
    chooser->setObjectName(QStringLiteral("choixFichier"));
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    chooser->setFileMode(QFileDialog::ExistingFile);
    // open() returns at once and the choice arrives later through fileSelected, so the chooser
    // must outlive this method and delete itself once closed.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QFileDialog::fileSelected, this,
            [this](const QString& path) { ChooseFile(path); });
    chooser->open();
}

bool TFormSon::ChooseFile(const QString& path) {
    const QFileInfo chosen(path);
    const QString folder =
        QDir(QString::fromStdString(ToFsPath(catalogue_.folders.BaseWAV))).canonicalPath();
    // Canonical paths have links and ".." resolved, so the sound folder reached through a link is
    // accepted, while a file in one of its subfolders is refused because its own folder differs. A
    // folder that does not exist gives an empty path, which is tested apart so that two empty
    // paths cannot pass for a match.
    if (!chosen.isFile() || folder.isEmpty() || chosen.dir().canonicalPath() != folder) {
        Boxes().error(this,
                      QStringLiteral("Le fichier « %1 » n'est pas dans le dossier des "
                                     "sons (%2) : choisissez un fichier de ce dossier.")
                          .arg(path, QString::fromStdString(ToFsPath(catalogue_.folders.BaseWAV))));
        return false;
    }
    Result<std::string> converted = Utf8ToCp1252(chosen.fileName().toStdString());
    if (!converted) {
        Boxes().error(this, QStringLiteral("Nom de fichier refusé : ") +
                                QString::fromStdString(converted.message()));
        return false;
    }
    const std::string fileName = std::move(converted).value();
    // An empty reason means the name is accepted.
    if (const std::string reason = RefusedNameReason(fileName, catalogue_.folders.BaseWAV);
        !reason.empty()) {
        Boxes().error(this,
                      QStringLiteral("Nom de fichier refusé : ") + QString::fromStdString(reason));
        return false;
    }
    // Only the field and the two labels change: the choice enters the catalogue at the next
    // validation, as a typed name would.
    editFichier->setText(Shown(fileName));
    labelTailleFichier->setText(QString::fromStdString(ExactSize(chosen.size())));
    labelFormat->setText(FormatOf(fileName));
    return true;
}

// A checking pass under way: its thread reads Sons.db through a read-only object of its
// own, so the dialog's sound file is not shared between threads.
struct TFormSon::CheckRun {
    // The atomics are what the two threads share during the pass: `done` and `finished` are
    // written by the checking thread, `cancel` by the dialog. `report` and `openError` are plain,
    // so the dialog must read them only after joining the thread.
    std::atomic<std::int32_t> done{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::int32_t total = 0;
    CheckReport report;
    std::string openError;  // UTF-8, when the file could not be opened again
    std::thread thread;

    // Destroying a std::thread that is still joinable ends the program, so the thread is told to
    // stop and waited for. The wait lasts until the check next calls its progress function, which
    // returns false once `cancel` is set.
    ~CheckRun() {
        cancel = true;
        if (thread.joinable()) thread.join();
    }
};

// Defined here, after CheckRun, because destroying the unique_ptr in check_ needs the complete
// type.
TFormSon::~TFormSon() = default;

void TFormSon::sbVerifierClick() {
    CSonFile* file = catalogue_.SonFile.get();
    // One pass at a time: while check_ is set, another click only refreshes the display.
    if (!file || check_) {
        ShowCurrent();
        return;
    }
    auto run = std::make_unique<CheckRun>();
    run->total = std::max<std::int32_t>(file->Count(), 0);
    const std::int32_t authorCount = catalogue_.AuteurFile ? catalogue_.AuteurFile->Count() : 0;
    const std::string fileName = file->FileName();
    const std::string baseWav = file->BaseWAV();
    const RegionalSettings regional = regional_;
    // The thread keeps this plain pointer. Moving `run` into check_ below changes the owner but
    // not the address, so the pointer stays good until the CheckRun is destroyed, which joins the
    // thread first. The other values are captured as copies.
    CheckRun* r = run.get();
    r->thread = std::thread([r, fileName, baseWav, regional, authorCount] {
        CSonFile own(fileName, baseWav, Access::ReadOnly);
        // A negative count means the file did not open; the reason is kept for FinirVerification
        // to show.
        if (own.Count() < 0) {
            r->openError = own.OpenError();
        } else {
            r->report =
                CheckClips(own, authorCount, regional, [r](std::int32_t done, std::int32_t) {
                    // Relaxed order is enough, as these two carry only a number and a request to
                    // stop. Returning false asks CheckClips to stop.
                    r->done.store(done, std::memory_order_relaxed);
                    return !r->cancel.load(std::memory_order_relaxed);
                });
        }
        // Set last, on the failure path too, or the timer would poll for ever. The release order
        // makes the report written before it visible to whoever reads `finished` with acquire.
        r->finished.store(true, std::memory_order_release);
    });
    check_ = std::move(run);

    // Shown at once, every time, whatever the pass lasts.
    progress_ = new QProgressDialog(QStringLiteral("Vérification des sons…"),
                                    QStringLiteral("Annuler"), 0, std::max(r->total, 1), this);
    progress_->setObjectName(QStringLiteral("progresVerification"));
    progress_->setWindowTitle(QStringLiteral("Vérifier les sons"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    // The last clip may be counted before the thread has finished. With auto-close or auto-reset
    // the window would vanish or start over on reaching its maximum; FinirVerification closes it
    // instead.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress_, &QProgressDialog::canceled, this, [this] {
        if (check_) check_->cancel = true;
    });
    progress_->setValue(0);
    progress_->show();
    checkTimer_->start();
}

void TFormSon::SuivreVerification() {
    if (!check_) {
        checkTimer_->stop();
        return;
    }
    if (progress_) {
        progress_->setLabelText(QStringLiteral("Vérification des sons… %1 sur %2")
                                    .arg(QString::fromStdString(GroupDigits(check_->done)),
                                         QString::fromStdString(GroupDigits(check_->total))));
        // The bar's maximum is at least 1, because a QProgressDialog from 0 to 0 shows a busy
        // indicator. With no clips the value stays at 0 out of 1.
        progress_->setValue(std::min(check_->done.load(), std::max(check_->total, 1)));
    }
    if (check_->finished.load(std::memory_order_acquire)) FinirVerification();
}

void TFormSon::FinirVerification() {
    checkTimer_->stop();
    // Emptied before the progress window is closed, as closing a QProgressDialog sends canceled.
    // The handler would otherwise find check_ still set, mark this finished pass as cancelled, and
    // the report would be dropped below.
    std::unique_ptr<CheckRun> run = std::move(check_);
    // After the join nothing else uses the run, and its plain fields can be read.
    run->thread.join();
    if (progress_) progress_->close();
    ShowCurrent();
    // Tested before the cancellation, so a file that could not be opened is reported even if the
    // user pressed "Annuler".
    if (!run->openError.empty()) {
        Boxes().error(this, QStringLiteral("La vérification n'a pas pu lire les sons : ") +
                                QString::fromStdString(run->openError));
        return;
    }
    if (run->cancel || run->report.interrupted) return;  // "Annuler"
    // Taken now because the report is moved into the window on the next statement, and the count
    // is still needed for the message.
    const std::int32_t checked = run->report.clipCount;
    auto* window =
        new TFormVerification(std::move(run->report), catalogue_, regional_, windowSettings_, this);
    if (window->RienATrouver()) {
        Boxes().information(this,
                            QStringLiteral("Tous les sons sont corrects (%1).")
                                .arg(QString::fromStdString(CountOf(checked, "son", "sons"))));
        // Never shown and not yet set to delete itself on closing, so it is deleted by hand.
        delete window;
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TFormVerification::chosenClip, this, [this](std::int32_t index) {
        MoveTo(index);
        raise();
        activateWindow();
    });
    connect(window, &TFormVerification::importAsked, this, [this, window] {
        // The check's window closes before the import opens, since its report describes the
        // catalogue as it was before the clips to come.
        window->close();
        sbImporterClick();
    });
    // An author deleted: the list of authors follows the file.
    connect(window, &TFormVerification::catalogueModifie, this, [this] {
        const int author = cbAuteur->currentIndex();
        std::vector<std::string> authors;
        if (catalogue_.AuteurFile) catalogue_.AuteurFile->FillComboBox(authors);
        // The list is refilled before ShowCurrent, because AfficherSon tests the author number
        // against the length of the list.
        cbAuteur->clear();
        for (const std::string& a : authors) cbAuteur->addItem(Shown(a));
        cbAuteur->setCurrentIndex(author < cbAuteur->count() ? author : -1);
        ShowCurrent();
    });
    window->show();
}

void TFormSon::sbListenClick() {
    // The button is a toggle: while a clip plays, a click or Ctrl+L stops it and starts nothing.
    if (player_->EnCours()) {
        player_->Arreter();
        return;
    }
    // Plays the file named in the field and not the one in the stored record, so a clip can be
    // heard before it is validated.
    Result<std::string> converted = Utf8ToCp1252(editFichier->text().toStdString());
    if (!converted) {
        Boxes().error(this, QStringLiteral("Le son ne peut pas être joué : ") +
                                QString::fromStdString(converted.message()));
        return;
    }
    const std::string fileName = std::move(converted).value();
    if (Status st = CheckFile(fileName); !st) {
        Boxes().error(this, QStringLiteral("Le son ne peut pas être joué : ") +
                                QString::fromStdString(st.message()));
        return;
    }
    QString problem;
    if (!player_->JouerClip(catalogue_.folders.BaseWAV, fileName, problem)) {
        Boxes().error(this, problem);
        return;
    }
    // Changed only once playing has started; the player's `fini` signal puts the first icon back.
    sbListen->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
}

void TFormSon::hideEvent(QHideEvent* event) {
    player_->Arreter();  // closing the dialog stops the sound
    if (check_) {        // closed while the pass runs (the end of the session): it stops
        checkTimer_->stop();
        // Destroying the run cancels the pass and waits for its thread. check_ is empty by the
        // time the progress window closes, so the canceled signal that follows finds nothing to
        // cancel.
        check_.reset();
        if (progress_) progress_->close();
    }
    RecordDialog::hideEvent(event);
}

void TFormSon::sbImporterClick() {
    auto* window = new TFormImport(catalogue_, regional_, this, windowSettings_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The scroll bar and the position follow the clips added.
    connect(window, &TFormImport::clipsAdded, this, [this] { ShowCurrent(); });
    window->open();
}

// Completes the typed name, when the focus leaves the field or when Enter validates from it, so
// that the name shown is the one validated.
void TFormSon::editFichierExit() {
    const QString typed = editFichier->text();
    QString completed;
    if (Result<std::string> cp1252 = Utf8ToCp1252(typed.toStdString())) {
        completed = Shown(clip::CompleteWavName(*cp1252));
    } else {
        // Validation will name the character Windows-1252 cannot hold; complete the
        // name the same way meanwhile (one character per unit).
        completed = typed.left(255);
        // For a name such as "łan", which Windows-1252 cannot hold, the field becomes "łan.wav".
        // The comparison is case-sensitive, so "łan.WAV" becomes "łan.WAV.wav". The result is cut
        // at 255 characters.
        if (!completed.endsWith(QStringLiteral(".wav"), Qt::CaseSensitive))
            completed = (completed + QStringLiteral(".wav")).left(255);
    }
    // setText moves the cursor and clears the undo history, so a name that is already complete is
    // left alone.
    if (completed != typed) editFichier->setText(completed);
}

}  // namespace zib::gui
