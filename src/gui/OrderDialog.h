#pragma once
// "Gestion des commandes": turns an order, clip descriptions pasted by the user, into the
// list of the clips' WAV files ("Générer liste"), then copies those files into a new
// folder "commande zibulons N" on the desktop ("Générer archive").

#include <QDialog>
#include <functional>
#include <string>

#include "core/catalogue/Catalogue.h"
#include "core/order/OrderArchive.h"
#include "core/order/OrderMatching.h"

class QKeyEvent;
class QMoveEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zib::gui {

// Opens `folder` in the desktop's file manager; calls `failed` later, with `context` alive,
// when none opened it. Tests install their own (nullptr: the desktop's, through xdg-open).
using FolderOpener =
    std::function<void(const QString& folder, QObject* context, std::function<void()> failed)>;
void SetFolderOpener(FolderOpener opener);

class TformCommande : public QDialog {
    Q_OBJECT
public:
    // The window's outer heights (title bar and borders included): without and with the
    // file-name box.
    static constexpr int kReducedHeight = 280;
    static constexpr int kFullHeight = 500;
    // The width inside the borders.
    static constexpr int kWidth = 427;

    struct Options {
        // The folder that receives the archive folders, ending with "/" (file system
        // path). Default: the user's desktop folder.
        std::function<std::string()> desktopFolder;
        // Draws the archive folder's number, 0 to 1023. Default: a generator seeded from
        // the time of day at every click.
        OrderNumberDraw draw;
        // Shows the lines found only by the loose comparison and returns, for each, whether
        // the user accepts it. Default: a window with a ticked box per match.
        std::function<std::vector<bool>(QWidget*, const std::vector<FoundApproximately>&)>
            chooseApproximate;
    };

    // The dialog reads catalogue.SonFile when it generates the list and
    // catalogue.folders.BaseWAV when it copies, so it follows the files and folders the
    // main window holds then.
    explicit TformCommande(Catalogue& catalogue, QWidget* parent = nullptr, Options options = {});

    void FormShow();
    void FormHide();
    void bGenererListeClick();
    void bGenererArchiveClick();
    void sbUpClick();
    void sbDownClick();
    // Opens the folder of the last archive in the file manager; says so, with the folder's
    // path, when no file manager opens it.
    void sbOuvrirDossierClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Sets the outer height: the frame the window system adds is taken off the height
    // inside. Until the window system has framed this window, the frame of the window it
    // belongs to stands for its own (same decorations), so the first showing has the
    // right height; once its own frame is known the height is set again.
    void SetOuterHeight(int height);
    int FrameHeight() const;

    Catalogue& catalogue_;
    Options options_;
    int outerHeight_ = kReducedHeight;
    int frameUsed_ = 0;

    QLabel* labelDescriptions_ = nullptr;
    QPlainTextEdit* memoDescriptions_ = nullptr;
    QToolButton* sbUp_ = nullptr;
    QToolButton* sbDown_ = nullptr;
    QPushButton* bGenererListe_ = nullptr;
    QPushButton* bGenererArchive_ = nullptr;
    QLabel* labelFichiers_ = nullptr;
    QPlainTextEdit* memoFichiers_ = nullptr;
    QLabel* labelCount_ = nullptr;
    QToolButton* sbOuvrirDossier_ = nullptr;
    std::string lastFolder_;  // the last archive folder made (file system path)
};

}  // namespace zib::gui
