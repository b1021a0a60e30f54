#pragma once
// Every message box of the program goes through this interface, so that tests can record
// the messages instead of blocking on a modal box.

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace zib::gui {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain box: the caption, the text, one OK button, no icon ("Erreur" for the
    // validation messages).
    virtual void plain(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A message dialog with the information icon, caption "Information", one "OK" button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // A message dialog with the error icon, caption "Erreur", one "OK" button.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // The application's default error box: the error's text followed by ".", caption the
    // application title, error icon, "OK".
    virtual void applicationError(QWidget* parent, const QString& message) = 0;
    // A question with the question icon, the caption given, "Oui" and "Non" buttons, "Non"
    // the default (Escape answers "Non" too). True when the answer is "Oui".
    virtual bool question(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The real boxes (QMessageBox), modal, waiting until they are closed.
class QtMessageBoxes : public MessageBoxes {
public:
    void plain(QWidget* parent, const QString& caption, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void applicationError(QWidget* parent, const QString& message) override;
    bool question(QWidget* parent, const QString& caption, const QString& text) override;
};

// Records what would have been shown (tests).
class RecordingMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Plain, Information, Error, ApplicationError, Question };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };
    void plain(QWidget* parent, const QString& caption, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void applicationError(QWidget* parent, const QString& message) override;
    bool question(QWidget* parent, const QString& caption, const QString& text) override;

    QList<Shown> shown;
    // The answer given to every question ("Oui" when true).
    bool answer = true;
    // Called after each message is recorded (a test may act "while the box is open").
    std::function<void(const Shown&)> onShown;
};

// The boxes the program uses; QtMessageBoxes unless a test installed others.
MessageBoxes& Boxes();
// Installs `boxes` (not owned) for the program; nullptr goes back to the real boxes.
void SetBoxes(MessageBoxes* boxes);

// The application title, the caption of the default error box. It is kept here rather
// than as Qt's application display name, which Qt would append to every window caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace zib::gui
