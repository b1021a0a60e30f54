#pragma once
// Every message box of the program goes through this interface, so that tests can record
// the messages instead of blocking on a modal box.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zib::gui {

// What the window after a completed generation shows (UTF-8 texts).
struct GenerationReport {
    // Every file written and no record left out: the report is a plain information,
    // otherwise it says something went wrong.
    bool allWritten = true;
    qint32 clipsPublished = 0;
    qint64 bytesPublished = 0;
    qint64 budget = 0;  // the site's disk budget, in bytes
    // The clips that are no longer published: the next upload removes them from the server.
    qint32 clipsRemoved = 0;
    // The local links of the pages whose file the site lacks, "target (cité par page)".
    QStringList missingFiles;
    // The files not written, the records left out and the notice about example addresses,
    // as the generation words them; empty when there are none.
    QString details;
};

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
    // A question with the question icon, the caption given and one button per text of
    // `buttons` (with their access keys), the first the default; Escape answers the last.
    // The index of the button chosen.
    virtual int choice(QWidget* parent, const QString& caption, const QString& text,
                       const QStringList& buttons) = 0;
    // The window shown after a completed generation ("Génération terminée"), modal.
    // By default its texts in an information or error box.
    virtual void generationReport(QWidget* parent, const GenerationReport& report);
};

// The real boxes (QMessageBox), modal, waiting until they are closed.
class QtMessageBoxes : public MessageBoxes {
public:
    void plain(QWidget* parent, const QString& caption, const QString& text) override;
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void applicationError(QWidget* parent, const QString& message) override;
    bool question(QWidget* parent, const QString& caption, const QString& text) override;
    int choice(QWidget* parent, const QString& caption, const QString& text,
               const QStringList& buttons) override;
    void generationReport(QWidget* parent, const GenerationReport& report) override;
};

// Records what would have been shown (tests).
class RecordingMessageBoxes : public MessageBoxes {
public:
    enum class Kind {
        Plain,
        Information,
        Error,
        ApplicationError,
        Question,
        Choice,
        GenerationReport
    };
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
    // Recorded as Kind::Choice; the buttons' texts go to `choices`.
    int choice(QWidget* parent, const QString& caption, const QString& text,
               const QStringList& buttons) override;
    // Recorded as Kind::GenerationReport, caption "Génération terminée", the report's text
    // (GenerationReportText, gui/GenerationReportDialog.h); the figures go to `reports`.
    void generationReport(QWidget* parent, const GenerationReport& report) override;

    QList<Shown> shown;
    QList<GenerationReport> reports;
    // The answer given to every question ("Oui" when true).
    bool answer = true;
    // The button chosen in every choice, and the buttons each one offered.
    int choiceAnswer = 0;
    QList<QStringList> choices;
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
