#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <algorithm>
#include <exception>
#include <thread>

#include "core/generation/GenerationRun.h"
#include "core/generation/PublicationRecord.h"
#include "core/preview/PreviewServer.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "gui/Fields.h"
#include "gui/GenerationReportDialog.h"
#include "gui/Icons.h"
#include "gui/ListViews.h"
#include "gui/MessageBoxes.h"
#include "gui/PathsDialog.h"
#include "gui/PublishDialog.h"
#include "gui/SiteDialog.h"
#include "gui/WindowRules.h"

namespace zib::gui {

namespace {

// Keeps the label's place and size: with a font wider than the designed one, the text is
// narrowed (down to 85 %), then made smaller, until it fits whole. Each font tried is a
// font loaded, which costs the start of the window: the stretch that fits is worked out
// from the natural width first, and only then corrected step by step.
void FitTextInto(QLabel* label) {
    QFont f = label->font();
    auto width = [&] { return QFontMetrics(f).horizontalAdvance(label->text()); };
    const int room = label->width();
    const int natural = width();
    if (natural <= room) return;
    int stretch = std::max(85, 100 * room / natural);
    f.setStretch(stretch);
    while (width() > room && stretch > 85) f.setStretch(--stretch);
    while (width() > room && f.pointSizeF() > 5) f.setPointSizeF(f.pointSizeF() - 0.5);
    label->setFont(f);
}

QString JoinLines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& line : lines) out << FromUtf8(line);
    return out.join(QLatin1Char('\n'));
}

// A null pointer gives -1, which keeps an absent file apart from an open but empty one, whose
// count is 0.
template <class File>
std::int32_t CountOf(const std::unique_ptr<File>& file) {
    return file ? file->Count() : -1;
}

// Runs a handler; an error escaping it goes to the application's default error box and
// the program goes on.
template <class F>
void Guarded(QWidget* parent, F&& handler) {
    // Qt does not support exceptions that leave a slot, so they are stopped here. Errors not
    // derived from std::exception still pass through.
    try {
        handler();
    } catch (const std::exception& e) {
        Boxes().applicationError(parent, QString::fromUtf8(e.what()));
    }
}

}  // namespace

TFormMain::TFormMain(RegionalSettings regional, SiteSettings site, QWidget* parent)
    : QDialog(parent, Qt::Window | kCloseBoxOnly | Qt::MSWindowsFixedSizeDialogHint),
      regional_(std::move(regional)),
      site_(std::move(site)) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(FromUtf8(WindowCaption(site_)));
    setWindowIcon(icons::Application());
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // Wider than the first design by the "Publier" button at the end of the second row.
    setFixedSize(503, 118);
    CentreOnScreen(this);
    BuildControls();
    FormCreate();
}

TFormMain::~TFormMain() { FormDestroy(); }

// The button is a child of the window, which deletes it. Its size is fixed at 75 x 25, so a caller
// wanting another one sets the geometry again afterwards.
QPushButton* TFormMain::AddButton(const char* name, const QString& caption, int left, int top,
                                  void (TFormMain::*handler)()) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, 75, 25);
    connect(button, &QPushButton::clicked, this,
            [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); });
    return button;
}

void TFormMain::BuildControls() {
    QPushButton* bChemins =
        AddButton("bChemins", QStringLiteral("Chemins"), 9, 14, &TFormMain::bCheminsClick);
    QPushButton* bCommande =
        AddButton("bCommande", QStringLiteral("Commande"), 91, 14, &TFormMain::bCommandeClick);
    QPushButton* bPages =
        AddButton("bPages", QStringLiteral("&Pages"), 173, 14, &TFormMain::bPagesClick);
    QPushButton* bAuteurs =
        AddButton("bAuteurs", QStringLiteral("&Auteurs"), 254, 14, &TFormMain::bAuteursClick);
    QPushButton* bSons =
        AddButton("bSons", QStringLiteral("&Sons"), 336, 14, &TFormMain::bSonsClick);
    // Above "Publier": the site as it will be published.
    QPushButton* bPreview =
        AddButton("bPreview", QStringLiteral("Ap&erçu"), 419, 14, &TFormMain::bPreviewClick);
    bPreview->setToolTip(
        QStringLiteral("Voir le site généré dans le navigateur, avant de le publier"));

    editDateLimite_ = new QLineEdit(this);
    editDateLimite_->setObjectName(QStringLiteral("editDateLimite"));
    editDateLimite_->setGeometry(175, 66, 75, 21);

    QPushButton* bGenerer =
        AddButton("bGenerer", QStringLiteral("Générer"), 271, 64, &TFormMain::bGenererClick);
    bGenerer->setDefault(true);

    QPushButton* bReglages =
        AddButton("bReglages", QStringLiteral("&Réglages"), 353, 64, &TFormMain::bReglagesClick);
    bReglages->setGeometry(353, 64, 58, 25);
    bReglages->setToolTip(QStringLiteral("Réglages du site"));

    QPushButton* bPublier =
        AddButton("bPublier", QStringLiteral("P&ublier"), 419, 64, &TFormMain::bPublierClick);
    bPublier->setToolTip(QStringLiteral("Envoyer le site généré sur le serveur"));

    auto* label = new QLabel(QStringLiteral("Date de publication"), this);
    label->setObjectName(QStringLiteral("labelDateLimite"));
    label->setGeometry(74, 70, 92, 13);
    FitTextInto(label);

    StatusBar_ = new QStatusBar(this);
    StatusBar_->setObjectName(QStringLiteral("StatusBar"));
    StatusBar_->setSizeGripEnabled(false);
    StatusBar_->setGeometry(0, 99, width(), 19);

    setTabOrder(bChemins, bCommande);
    setTabOrder(bCommande, bPages);
    setTabOrder(bPages, bAuteurs);
    setTabOrder(bAuteurs, bSons);
    setTabOrder(bSons, bPreview);
    setTabOrder(bPreview, editDateLimite_);
    setTabOrder(editDateLimite_, bGenerer);
    setTabOrder(bGenerer, bReglages);
    setTabOrder(bReglages, bPublier);
    bChemins->setFocus();
}

void TFormMain::FormCreate() {
    try {
        // 1. Today's date in the publication date field.
        editDateLimite_->setText(FromUtf8(FormatShortDate(Today(), regional_)));
        // 2. The fixed dates.
        DateMin = EncodeDate(1900, 1, 1);
        DateMax = EncodeDate(2999, 12, 31);
        DateCoupure = DateMax;
        // 3, 4. The folders, with their defaults written on the very first run.
        store_ = OpenUserSettingsStore();
        if (!store_->Problem().empty()) Boxes().information(this, FromUtf8(store_->Problem()));
        RegFile_ = std::make_unique<TRegFile>(*store_);
        RegFile_->RootKey = hkCurrentUser;
        RegFile_->Key = SettingsKey();
        Result<Folders> folders = ReadStartupFolders(*RegFile_);
        if (!folders) {
            // The remaining steps do not run; CatalogueReady keeps the commands away.
            Boxes().applicationError(this, FromUtf8(folders.message()));
            return;
        }
        catalogue_.folders = std::move(*folders);
        foldersRead_ = true;
        // The site's settings kept beside the folders (their defaults when absent).
        ApplySite(ReadSiteSettings(*store_));
        // 5. Sons.db, Auteurs.db, Pages.db.
        catalogue_.Open();
        startupComplete_ = true;
        ShowOpenErrors();
        // 6. The generation's per-author tables hold 121 authors. The box comes before the
        // window; the program then goes on, so that the catalogue can still be looked at or
        // replaced (the generation refuses it meanwhile).
        if (catalogue_.TooManyAuthors())
            Boxes().information(
                this, FromUtf8(TooManyAuthorsMessage(catalogue_.AuteurFile->Count()) +
                               "\nLe programme reste ouvert, mais la génération est refusée tant "
                               "que le catalogue compte plus de " +
                               std::to_string(kMaxAuteurs) +
                               " auteurs : « Chemins » ouvre un autre catalogue, « zibulons "
                               "restore » remet une sauvegarde en place."));
    } catch (const std::exception& e) {
        // The remaining steps do not run; CatalogueReady keeps the commands away.
        Boxes().applicationError(this, QString::fromUtf8(e.what()));
    }
}

// Spontaneous events come from the window system, for instance when a minimised window is
// restored. They do not refresh the status line.
void TFormMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// ActivationChange arrives both when the window gains and when it loses the activation;
// isActiveWindow keeps the gain. Returning from one of the dialogs counts as a gain too.
void TFormMain::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded(this, [this] { RefreshSite(); });
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (generating_) {
        event->ignore();
        closeAfterRun_ = true;  // closed once the run is over
        return;
    }
    QDialog::closeEvent(event);
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    // The window has no Cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event and returning keeps it from QDialog::keyPressEvent, which would
        // reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormMain::FormShow() { AfficherDetails(); }

void TFormMain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The preview's server stops with the window.
    preview_.reset();
    if (RegFile_) SaveWindowSizes(RegFile_.get());
    // Folders never read are not written: that would replace the user's settings.
    if (foldersRead_ && RegFile_) {
        if (Status written = WriteFolders(*RegFile_, catalogue_.folders); !written)
            Boxes().applicationError(nullptr, FromUtf8(written.message()));
    }
    catalogue_.Close();
}

void TFormMain::AfficherDetails() {
    SetStatusText(FromUtf8(zib::CountOf(CountOf(catalogue_.SonFile), "extrait", "extraits") +
                           " et " +
                           zib::CountOf(CountOf(catalogue_.AuteurFile), "zibulon", "zibulons")));
}

void TFormMain::SetStatusText(const QString& text) {
    StatusBar_->showMessage(text);
    // showMessage alone asks for a later paint. A generation runs in this thread and holds up the
    // event loop, so its progress would not appear without an immediate repaint.
    StatusBar_->repaint();
}

QString TFormMain::StatusText() const { return StatusBar_->currentMessage(); }

bool TFormMain::CatalogueReady() {
    if (startupComplete_) return true;
    Boxes().error(this, QStringLiteral("Le catalogue n'est pas ouvert : le démarrage du programme "
                                       "n'a pas abouti. Corrigez la cause signalée, puis "
                                       "relancez le programme."));
    return false;
}

void TFormMain::ShowOpenErrors() {
    // A restore stopped half-way and finished or undone by the opening: said first, as it
    // came first. One that could be neither is an error: the generation refuses it.
    if (const std::string& notice = catalogue_.RestoreNotice(); !notice.empty()) {
        if (catalogue_.RestoreUnfinished())
            Boxes().error(this, FromUtf8(notice));
        else
            Boxes().information(this, FromUtf8(notice));
    }
    const std::vector<std::string> errors = catalogue_.OpenErrors();
    if (!errors.empty()) Boxes().information(this, JoinLines(errors));
}

// The slot points at the field of dialogs_, so an attached dialog is returned as it is and a newly
// made one is remembered. With no maker, or one that returns nullptr, the slot stays empty:
// ShowDialog shows nothing and the next click tries again.
QDialog* TFormMain::Dialog(DialogKind kind) {
    QDialog** slot = nullptr;
    switch (kind) {
        case DialogKind::Page:
            slot = &dialogs_.FormPage;
            break;
        case DialogKind::Auteur:
            slot = &dialogs_.FormAuteur;
            break;
        case DialogKind::Son:
            slot = &dialogs_.FormSon;
            break;
        case DialogKind::Chemins:
            slot = &dialogs_.formChemins;
            break;
        case DialogKind::Commande:
            slot = &dialogs_.formCommande;
            break;
    }
    if (!*slot && makeDialog_) *slot = makeDialog_(kind);
    return *slot;
}

void TFormMain::ShowDialog(DialogKind kind) {
    if (QDialog* dialog = Dialog(kind)) dialog->exec();
}

void TFormMain::bCheminsClick() {
    if (!CatalogueReady()) return;
    ShowDialog(DialogKind::Chemins);
    catalogue_.Reopen();
    ShowOpenErrors();
    if (catalogue_.TooManyAuthors())
        Boxes().information(this, FromUtf8(TooManyAuthorsMessage(catalogue_.AuteurFile->Count())));
}

void TFormMain::bCommandeClick() {
    if (!CatalogueReady()) return;
    ShowDialog(DialogKind::Commande);
}

void TFormMain::bPagesClick() {
    if (!CatalogueReady()) return;
    ShowDialog(DialogKind::Page);
}

void TFormMain::bAuteursClick() {
    if (!CatalogueReady()) return;
    ShowDialog(DialogKind::Auteur);
    AfficherDetails();
}

void TFormMain::bSonsClick() {
    if (!CatalogueReady()) return;
    ShowDialog(DialogKind::Son);
    AfficherDetails();
}

void TFormMain::bGenererClick() { Generate(true); }

bool TFormMain::Generate(bool report) {
    if (!CatalogueReady()) return false;
    if (generating_) return false;
    // The run goes on a thread of its own while this one goes on with its event loop, so
    // the window keeps painting its status line; the user's clicks and keys wait until the
    // run is over, as the window's closing does (closeEvent). The settings are copied: the
    // window reads them again each time it is activated.
    const RegionalSettings regional = regional_;
    const SiteSettings site = site_;
    const std::string dateText = editDateLimite_->text().toStdString();
    GenerationRun run([this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, shown = FromUtf8(text)] { SetStatusText(shown); }, Qt::QueuedConnection);
    });
    GenerationResult result;
    std::exception_ptr failure;
    QEventLoop loop;
    bool ended = false;
    generating_ = true;
    std::thread worker([&] {
        try {
            result = run.Run(catalogue_, regional, site, dateText);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued after the run's last status text, so that one is shown first.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    generating_ = false;
    // A close asked for during the run comes once its messages are closed.
    struct CloseLater {
        TFormMain* window;
        ~CloseLater() {
            if (!window->closeAfterRun_) return;
            window->closeAfterRun_ = false;
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    } closeLater{this};
    if (failure) std::rethrow_exception(failure);
    if (result.dateTextFilled) editDateLimite_->setText(FromUtf8(result.dateText));
    using Outcome = GenerationResult::Outcome;
    if (result.outcome == Outcome::Completed) DateCoupure = run.DateCoupure;
    // The program is ending (the session closes): no box.
    if (!ended) return false;

    switch (result.outcome) {
        case Outcome::BadDate:
            // The status line and every file stay as they were.
            Boxes().applicationError(this, BadDateMessage(result.error, regional));
            return false;
        case Outcome::TooManyAuthors:
            Boxes().information(this, FromUtf8(result.error));
            break;
        case Outcome::CatalogueUnavailable:
        case Outcome::FolderBusy:
            Boxes().error(this, FromUtf8(result.error));
            break;
        case Outcome::Completed:
            // "Génération terminée", the clips published against the budget, the missing
            // files; before a publication, only when a file could not be written.
            if (report || !result.failures.empty())
                Boxes().generationReport(this, ReportOf(result, site.diskBudget));
            break;
    }
    AfficherDetails();
    return result.outcome == Outcome::Completed && result.failures.empty();
}

void TFormMain::bPreviewClick() {
    if (!CatalogueReady()) return;
    const Folders& folders = catalogue_.folders;
    // A preview of other folders (changed in "Chemins" since) gives way to a new one.
    if (preview_ &&
        (preview_->HtmlFolder() != folders.BaseHTML || preview_->WavFolder() != folders.BaseWAV))
        preview_.reset();
    if (!preview_) {
        Result<std::unique_ptr<PreviewServer>> started =
            PreviewServer::Start(folders.BaseHTML, folders.BaseWAV, 0);
        if (!started) {
            Boxes().error(this, QStringLiteral("L'aperçu n'a pas pu démarrer : %1")
                                    .arg(FromUtf8(started.message())));
            return;
        }
        preview_ = std::move(*started);
    }
    const QString address = PreviewAddress();
    SetStatusText(QStringLiteral("Aperçu du site sur %1").arg(address));
    OpenInBrowser(QUrl(address));
}

QString TFormMain::PreviewAddress() const {
    return preview_ ? FromUtf8(preview_->Address()) : QString();
}

// site_ is assigned first because both captions are computed from it.
void TFormMain::ApplySite(const SiteSettings& site) {
    site_ = site;
    setWindowTitle(FromUtf8(WindowCaption(site_)));
    SetApplicationTitle(FromUtf8(ApplicationTitle(site_)));
}

void TFormMain::RefreshSite() {
    if (!store_) return;
    // A file that cannot be read now keeps the settings read before.
    if (!store_->Refresh()) return;
    SiteSettings site = ReadSiteSettings(*store_);
    if (!(site == site_)) ApplySite(site);
}

void TFormMain::bReglagesClick() {
    if (!store_) return;
    RefreshSite();
    // A copy, since site_ can be replaced by RefreshSite when the window is activated. It stays
    // the state the dialog started from, against which the write tells the changed values.
    const SiteSettings before = site_;
    TFormSite dialog(this);
    dialog.setSettings(before);
    if (dialog.exec() != QDialog::Accepted) return;
    const Status st = WriteSiteSettings(*store_, dialog.settings(), before);
    // A failed write is reported, and the settings are still read back, so the window shows what
    // the store really holds.
    if (!st) Boxes().error(this, FromUtf8(st.message()));
    // What the store holds now: this change with any other program's.
    ApplySite(ReadSiteSettings(*store_));
}

void TFormMain::bPublierClick() {
    if (!CatalogueReady()) return;
    // One upload at a time: the window of the one under way comes forward.
    if (publier_) {
        publier_->raise();
        publier_->activateWindow();
        return;
    }
    RefreshSite();
    // The site as it was generated, against the catalogue and the settings of now.
    const std::string html = ToFsPath(catalogue_.folders.BaseHTML);
    const Result<PublicationRecord> record = ReadPublicationRecord(html);
    const std::string stale = record ? StaleReason(*record, site_) : std::string();
    if (!record || !stale.empty()) {
        const QString generateThenPublish = QStringLiteral("&Générer puis publier");
        QStringList buttons{generateThenPublish};
        QString text;
        if (record) {
            text = QStringLiteral(
                       "Le site généré n'est plus à jour : %1.\n\nGénérer le site "
                       "avant de le publier ?")
                       .arg(FromUtf8(stale));
            buttons << QStringLiteral("Publier &sans générer");
        } else {
            text = QStringLiteral(
                       "Le site n'a pas encore été généré dans « %1 ».\n\nLe "
                       "générer, puis le publier ?")
                       .arg(FromUtf8(html));
        }
        buttons << QStringLiteral("&Annuler");
        const int chosen = Boxes().choice(this, QStringLiteral("Publier"), text, buttons);
        if (chosen == buttons.size() - 1) return;
        if (chosen == 0 && !Generate(false)) return;
    }
    auto* dialog = new TFormPublier(html, site_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The catalogue and the site's folder stay as they are while the upload reads them.
    dialog->setWindowModality(Qt::WindowModal);
    publier_ = dialog;
    dialog->show();
    if (!dialog->Start()) dialog->close();
}

}  // namespace zib::gui
