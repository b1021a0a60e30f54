#pragma once
// TFormMain: the main window. It owns the program-wide state: the folders and the three
// open catalogue files, the settings component, the regional settings and the fixed
// dates. Its buttons open the dialogs and run the generation; its status line shows the
// catalogue counts and the progress of a generation.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/catalogue/Catalogue.h"
#include "core/settings/SiteSettings.h"
#include "core/time/DateTime.h"

class QLineEdit;
class QPushButton;
class QStatusBar;

namespace zib {
class PreviewServer;
class RegistryStore;
class TRegFile;
}  // namespace zib

namespace zib::gui {

class TFormPublier;

class TFormMain : public QDialog {
    Q_OBJECT
public:
    // The dialogs the buttons show (any may be missing).
    struct Dialogs {
        QDialog* FormPage = nullptr;
        QDialog* FormAuteur = nullptr;
        QDialog* FormSon = nullptr;
        QDialog* formChemins = nullptr;
        QDialog* formCommande = nullptr;
    };
    // Which of them a button needs.
    enum class DialogKind { Page, Auteur, Son, Chemins, Commande };
    // Builds a dialog the first time a button needs it and none is attached; it keeps
    // the dialog (the window only shows it) and returns it, or nullptr.
    using DialogMaker = std::function<QDialog*(DialogKind)>;

    // Runs the start-up steps (FormCreate). Errors go to the message boxes; see
    // StartupComplete. A catalogue of more authors than the generation accepts is said in
    // a box, and the window still opens.
    explicit TFormMain(RegionalSettings regional = RegionalSettings::FromEnvironment(),
                       SiteSettings site = SiteSettings{}, QWidget* parent = nullptr);
    // Runs the shutdown steps (FormDestroy) unless they ran already.
    ~TFormMain() override;

    void AttachDialogs(const Dialogs& dialogs) { dialogs_ = dialogs; }
    void SetDialogMaker(DialogMaker maker) { makeDialog_ = std::move(maker); }

    // True once every start-up step ran: the catalogue files are open.
    bool StartupComplete() const { return startupComplete_; }

    // The state the dialogs work on.
    Catalogue& catalogue() { return catalogue_; }
    Folders& folders() { return catalogue_.folders; }
    const RegionalSettings& regional() const { return regional_; }
    const SiteSettings& site() const { return site_; }
    // The settings component, in which the resizable windows keep their size (null when
    // the start-up stopped before reading the settings).
    TRegFile* WindowSettings() { return RegFile_.get(); }

    TDateTime DateMin = kDateMin;
    TDateTime DateMax = DateMaxValue();
    TDateTime DateCoupure = DateMaxValue();

    // "<sounds> extraits et <authors> zibulons" in the status line.
    void AfficherDetails();
    // Shows `text` in the status line and paints it at once.
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Handlers (the buttons call them; an error escaping one reaches the default error box).
    void FormShow();
    void FormDestroy();
    void bCheminsClick();
    void bCommandeClick();
    void bPagesClick();
    void bAuteursClick();
    void bSonsClick();
    void bGenererClick();
    // The generation of bGenererClick; its report shown always with `report`, else only
    // when a file could not be written. True when every file was written.
    bool Generate(bool report);
    // "Réglages du site": re-reads the settings, edits them in the dialog and saves the
    // values changed there.
    void bReglagesClick();
    // "Publier": sends the last generated site to the server in a window of its own, which
    // shows the progress while the upload runs in the background. When the catalogue or the
    // settings the pages show changed since the generation (or none was made), it offers
    // "Générer puis publier" first.
    void bPublierClick();
    // "Aperçu": serves the last generated site on 127.0.0.1 (see PreviewServer.h) and opens
    // it in the browser. The server stays until the window closes, or until the folders
    // change (the next click then starts another).
    void bPreviewClick();
    // The address of the preview under way; empty when none runs.
    QString PreviewAddress() const;
    // Reads the site's settings from the store file again (another program may have
    // changed them) and shows them in the captions. Runs whenever the window is activated.
    void RefreshSite();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    QPushButton* AddButton(const char* name, const QString& caption, int left, int top,
                           void (TFormMain::*handler)());
    // False (and says why) when the catalogue was never opened because start-up failed.
    bool CatalogueReady();
    // Why catalogue files could not be opened, after what the opening did about an
    // interrupted restore.
    void ShowOpenErrors();
    void ShowDialog(DialogKind kind);
    // The attached dialog of that kind, built now if there is none yet.
    QDialog* Dialog(DialogKind kind);
    // Makes `site` the window's settings: the window caption and the application title.
    void ApplySite(const SiteSettings& site);

    RegionalSettings regional_;
    SiteSettings site_;
    Catalogue catalogue_;
    std::unique_ptr<RegistryStore> store_;
    std::unique_ptr<TRegFile> RegFile_;
    Dialogs dialogs_;
    DialogMaker makeDialog_;

    QLineEdit* editDateLimite_ = nullptr;
    QStatusBar* StatusBar_ = nullptr;
    QPointer<TFormPublier> publier_;
    std::unique_ptr<PreviewServer> preview_;

    bool foldersRead_ = false;
    bool startupComplete_ = false;
    bool destroyed_ = false;
    bool generating_ = false;  // a generation runs on its thread
    bool closeAfterRun_ = false;
};

}  // namespace zib::gui
