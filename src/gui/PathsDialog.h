#pragma once
// "Chemins d'accès": the dialog in which the user chooses the three folders of the
// program. It has no OK or Cancel button: each small pencil button takes the current
// folder of the folder chooser into one folder value at once, and closing the dialog
// keeps every change.

#include <QDialog>
#include <QString>

#include "core/catalogue/Catalogue.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace zib::gui {

class TformChemins : public QDialog {
    Q_OBJECT
public:
    // `folders` (BaseDB, BaseWAV, BaseHTML) is changed directly by the pencil buttons.
    explicit TformChemins(Folders& folders, QWidget* parent = nullptr);

    // The folder the chooser shows open (full path, no trailing "/" except for the root).
    QString CurrentFolder() const { return currentFolder_; }
    // Makes `path` the chooser's current folder (false when it is not a readable folder).
    bool SetCurrentFolder(const QString& path);

    // Takes the current folder as a folder value: Windows-1252, ending with exactly one
    // "/". A French reason when the path cannot be held (a character Windows-1252 lacks,
    // or longer than 255 characters with its "/").
    static Result<std::string> FolderValue(const QString& path);

    void FormShow();
    void sbDBClick();
    void sbWAVClick();
    void sbHTMLClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeCurrentFolder(std::string& target, QLabel* label);
    void ShowValue(QLabel* label, const std::string& value);
    void FillFolderList();
    void OpenItem(QListWidgetItem* item);

    Folders& folders_;
    QString currentFolder_;
    QLineEdit* editDossier_ = nullptr;
    QListWidget* DirectoryListBox_ = nullptr;
    QLabel* labelCheminDB_ = nullptr;
    QLabel* labelCheminWAV_ = nullptr;
    QLabel* labelCheminHTML_ = nullptr;
};

}  // namespace zib::gui
