#pragma once
// What the pages, authors and sounds dialogs have in common: one record shown in fields,
// an add mode that makes the next successful validation append instead of overwrite,
// texts read back as Windows-1252, refusals and failed writes reported through Boxes().

#include <QDialog>
#include <QString>
#include <string>

#include "core/catalogue/Catalogue.h"
#include "core/util/Status.h"
#include "gui/MessageBoxes.h"

class QIcon;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRect;
class QShowEvent;
class QToolButton;

namespace zib::gui {

class RecordDialog : public QDialog {
    Q_OBJECT

public:
    // True when the next successful validation appends a new record. Set by the add
    // button, cleared only by a successful validation; it survives navigation, refused
    // validations, failed writes and closing the dialog.
    bool AddMode() const { return AddMode_; }

protected:
    enum class Placement { CentredOnScreen, AsPlaced };

    // A fixed-size modal dialog with `titleBar` (kCloseBoxOnly or kSystemMenuOnly of
    // gui/WindowRules.h) in its title bar; centred by its frame at every showing, or left
    // where the dialog puts itself.
    RecordDialog(Catalogue& catalogue, const QString& caption, int clientWidth, int clientHeight,
                 Placement placement, QWidget* parent,
                 Qt::WindowFlags titleBar = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);

    // Runs each time the dialog is shown (not when the window system re-shows it).
    virtual void FormShow() = 0;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Controls placed at fixed positions in the client area. Picture buttons take the
    // keyboard focus from Tab (Space or Enter clicks them; a mouse click leaves the focus
    // where it was) and show their hint as a tooltip.
    QToolButton* AddPictureButton(const QString& name, const QIcon& icon, const QString& hint,
                                  const QRect& geometry);
    QLineEdit* AddEdit(const QString& name, const QRect& geometry);
    QLabel* AddLabel(const QString& text, const QRect& geometry, QWidget* buddy = nullptr);

    // The field's text as Windows-1252. A character that Windows-1252 cannot hold is
    // reported (naming the field and the character) and the result is false.
    bool ReadField(const QLineEdit* field, const QString& fieldName, std::string& out);
    // A Windows-1252 record text for a field.
    static QString Shown(const std::string& cp1252);

    // The validation message: a plain box captioned "Erreur".
    void RefuseValidation(const QString& text);

    // Appends the record (add mode) or overwrites the current one, then leaves add mode.
    // A write that fails is reported with the file and the reason, and add mode stays.
    template <class File, class Rec>
    bool Store(File* file, Rec& rec) {
        Status st = !file      ? Status::Fail("Le catalogue n'est pas ouvert.")
                    : AddMode_ ? file->AddRecord(rec)
                               : file->UpdateRecord(rec);
        if (!st) {
            ReportFailure(st);
            return false;
        }
        AddMode_ = false;
        return true;
    }
    void ReportFailure(const Status& st);

    Catalogue& catalogue_;
    bool AddMode_ = false;

private:
    Placement placement_;
};

}  // namespace zib::gui
