#include "gui/SonDialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"
#include "gui/Fields.h"
#include "gui/Icons.h"

namespace zib::gui {

namespace {

// A file (not a folder) exists at this Windows-1252 path.
bool FileExists(const std::string& cp1252Path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ToFsPath(cp1252Path), ec);
}

}  // namespace

TFormSon::TFormSon(Catalogue& catalogue, const RegionalSettings& regional, QWidget* parent)
    : RecordDialog(catalogue, QStringLiteral("Gestion des sons"), 489, 220,
                   Placement::CentredOnScreen, parent),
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
    const QString taille = QStringLiteral("Taille du fichier");
    const int tw = fontMetrics().horizontalAdvance(taille) + 2;
    Label1 = AddLabel(taille, QRect(4, 124, tw, 13));
    Label1->setObjectName(QStringLiteral("Label1"));
    labelTailleFichier = AddLabel(QStringLiteral("inconnue"), QRect(4 + tw + 8, 124, 100, 13));
    labelTailleFichier->setObjectName(QStringLiteral("labelTailleFichier"));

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

    scrollbar = new QScrollBar(Qt::Horizontal, this);
    scrollbar->setObjectName(QStringLiteral("scrollbar"));
    scrollbar->setGeometry(QRect(0, 220 - 17, 489, 17));
    scrollbar->setFocusPolicy(Qt::StrongFocus);
    scrollbar->setMinimum(1);
    scrollbar->setMaximum(1);
    scrollbar->setSingleStep(1);
    scrollbar->setPageStep(50);
    scrollbar->setEnabled(false);

    setTabOrder(cbAuteur, editFichier);
    setTabOrder(editFichier, editDescription);
    setTabOrder(editDescription, editDateAjout);
    setTabOrder(editDateAjout, scrollbar);

    connect(sbAjouter, &QToolButton::clicked, this, &TFormSon::sbAjouterClick);
    connect(sbValider, &QToolButton::clicked, this, &TFormSon::sbValiderClick);
    connect(sbSupprimer, &QToolButton::clicked, this, &TFormSon::sbSupprimerClick);
    connect(sbRechercher, &QToolButton::clicked, this, &TFormSon::sbRechercherClick);
    connect(sbVerifier, &QToolButton::clicked, this, &TFormSon::sbVerifierClick);
    // AjusterScrollbar blocks the signals, so only the user's moves arrive here.
    connect(scrollbar, &QScrollBar::valueChanged, this, &TFormSon::scrollbarChange);
    editFichier->installEventFilter(this);
}

bool TFormSon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editFichier && event->type() == QEvent::FocusOut) {
        // Focus moving to another control of the dialog; not another window or a popup.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            editFichierExit();
    }
    return RecordDialog::eventFilter(watched, event);
}

void TFormSon::AjusterScrollbar() {
    const QSignalBlocker block(scrollbar);
    const std::int32_t count = catalogue_.SonFile ? catalogue_.SonFile->Count() : -1;
    if (count > 0) {
        scrollbar->setRange(1, count);
        scrollbar->setValue(catalogue_.SonFile->Current() + 1);
        scrollbar->setEnabled(true);
    } else {
        // No record: the range 1 .. Count does not exist.
        scrollbar->setRange(1, 1);
        scrollbar->setValue(1);
        scrollbar->setEnabled(false);
    }
}

void TFormSon::AfficherSon(const TSonRec& rec) {
    cbAuteur->setCurrentIndex(rec.Auteur >= 0 && rec.Auteur < cbAuteur->count() ? rec.Auteur : -1);
    SetFieldText(editFichier, Shown(rec.Fichier));
    SetFieldText(editDescription, Shown(rec.Description));
    SetFieldText(editDateAjout, QString::fromStdString(DateTimeToStr(rec.DateAjout, regional_)));
    labelTailleFichier->setText(rec.Taille > 0 ? QString::number(rec.Taille)
                                               : QStringLiteral("inconnue"));
    AjusterScrollbar();
}

void TFormSon::AfficherCourant() {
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
    for (const std::string& a : authors) cbAuteur->addItem(Shown(a));
    cbAuteur->setCurrentIndex(-1);
    if (catalogue_.SonFile) catalogue_.SonFile->First();
    AfficherCourant();
}

void TFormSon::scrollbarChange(int position) {
    CSonFile* file = catalogue_.SonFile.get();
    if (!file || position < 1 || position > file->Count()) return;
    file->GoToRecord(position - 1);
    AfficherCourant();
}

void TFormSon::sbAjouterClick() {
    editFichier->setFocus();
    editFichier->clear();
    editDescription->clear();
    editDateAjout->setText(QString::fromStdString(DateTimeToStr(Now(), regional_)));
    labelTailleFichier->setText(QStringLiteral("inconnue"));
    AddMode_ = true;
}

void TFormSon::sbValiderClick() {
    TSonRec rec;
    rec.Auteur = cbAuteur->currentIndex();
    if (!ReadField(editFichier, QStringLiteral("Fichier"), rec.Fichier)) return;
    if (!ReadField(editDescription, QStringLiteral("Description"), rec.Description)) return;
    PreparerSaisie(rec);
    const std::string dateText = editDateAjout->text().toStdString();
    const auto date = StrToDateTime(dateText, regional_);
    if (!date) {
        Boxes().applicationError(this, QString::fromStdString(DateConversionError(dateText)));
        return;
    }
    rec.DateAjout = *date;
    rec.Taille = 0;  // the sound file measures the WAV file

    // Empty fields, then the catalogue's rules (a name that is no plain file of the sound
    // folder, a line break or a tab pasted into a field).
    if (Status st = VerifierSaisie(rec); !st) {
        RefuseValidation(QString::fromStdString(st.message()));
        return;
    }
    if (!Store(catalogue_.SonFile.get(), rec)) return;  // the fields keep what was typed
    AfficherSon(rec);
}

void TFormSon::sbSupprimerClick() {
    CSonFile* file = catalogue_.SonFile.get();
    if (file) {
        Status st = file->DeleteRecord();
        if (st)
            file->Prior();
        else
            ReportFailure(st);
    }
    AfficherCourant();
}

void TFormSon::sbRechercherClick() {
    if (catalogue_.SonFile) (void)catalogue_.SonFile->FindAuteur(cbAuteur->currentIndex());
    AfficherCourant();
}

void TFormSon::sbVerifierClick() {
    CSonFile* file = catalogue_.SonFile.get();
    if (!file || file->Count() <= 0) {
        AfficherCourant();
        return;
    }
    // From the current record as stored, in file order, up to the first faulty clip.
    TSonRec rec;
    bool missing = false;
    for (;;) {
        file->GetRecord(rec);
        const bool badSpaces = son::DescriptionHasBadSpaces(rec.Description);
        if (badSpaces)
            Boxes().error(this, QStringLiteral("La description contient des espaces erronés"));
        // A name that is no plain file of the sound folder is not looked for elsewhere.
        missing = !VerifierFichier(rec.Fichier) ||
                  !FileExists(WavPath(catalogue_.folders.BaseWAV, rec.Fichier));
        if (missing) Boxes().error(this, QStringLiteral("Le fichier est introuvable"));
        if (badSpaces || missing || file->IsLast()) break;
        file->Next();
    }
    if (missing) rec.Taille = 0;  // shown as "inconnue"; nothing is written
    AfficherSon(rec);
}

void TFormSon::editFichierExit() {
    const QString typed = editFichier->text();
    QString completed;
    if (Result<std::string> cp1252 = Utf8ToCp1252(typed.toStdString())) {
        completed = Shown(son::CompleteWavName(*cp1252));
    } else {
        // Validation will name the character Windows-1252 cannot hold; complete the
        // name the same way meanwhile (one character per unit).
        completed = typed.left(255);
        if (!completed.endsWith(QStringLiteral(".wav"), Qt::CaseSensitive))
            completed = (completed + QStringLiteral(".wav")).left(255);
    }
    if (completed != typed) editFichier->setText(completed);
}

}  // namespace zib::gui
