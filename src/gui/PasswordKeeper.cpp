/*
 * Reads, writes and deletes passwords in the desktop's keyring, and asks the user for one. Each
 * keyring operation builds a job and gives it to RunJob, which waits for the answer; the result
 * goes into keyringAnswers_. Once that is false no further job is started, and memory_ alone
 * serves. Passwords and AskPassword first look for a replacement in gInstalled and gPrompt.
 */
#include "gui/PasswordKeeper.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace zib::gui {

namespace {

const QString kService = QStringLiteral("zibulons");

// Runs a keyring job to its end; false when the keyring did not answer (no Secret Service,
// refused, or silent for 10 seconds). `found` tells whether the entry exists.
bool RunJob(QKeychain::Job& job, bool& found) {
    // The job is asynchronous; this local loop makes the call wait. Other events of the program
    // still run meanwhile, so handlers can be entered during a password operation.
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The job is a local variable of the caller, so QtKeychain must not delete it when it
    // finishes.
    job.setAutoDelete(false);
    // Never the plain file some platforms fall back to.
    job.setInsecureFallback(false);
    job.start();
    // A job that finished inside start() has already called quit(), which has no effect on a loop
    // not yet running; exec() would then wait out the 10 seconds.
    if (!finished) loop.exec();
    // A missing entry is still an answer: the function returns true with found false, and
    // password() gives an empty string without switching to memory.
    found = finished && job.error() == QKeychain::NoError;
    return finished &&
           (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

PasswordKeeper* gInstalled = nullptr;
PasswordPrompt gPrompt;

}  // namespace

QString KeyringPasswordKeeper::password(const QString& account) {
    if (!keyringAnswers_) return memory_.password(account);
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(account);
    bool found = false;
    keyringAnswers_ = RunJob(job, found);
    if (!keyringAnswers_) return memory_.password(account);
    return found ? job.textData() : QString();
}

void KeyringPasswordKeeper::keep(const QString& account, const QString& password) {
    // Memory is filled first, so the password is still at hand if the keyring fails now or later.
    memory_.keep(account, password);
    if (!keyringAnswers_) return;
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(password);
    bool found = false;
    keyringAnswers_ = RunJob(job, found);
}

void KeyringPasswordKeeper::forget(const QString& account) {
    memory_.forget(account);
    if (!keyringAnswers_) return;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    bool found = false;
    keyringAnswers_ = RunJob(job, found);
}

PasswordKeeper& Passwords() {
    static KeyringPasswordKeeper keyring;
    return gInstalled ? *gInstalled : keyring;
}

void SetPasswords(PasswordKeeper* keeper) { gInstalled = keeper; }

bool AskPassword(QWidget* parent, const QString& account, bool refused, QString& password) {
    if (gPrompt) return gPrompt(parent, account, refused, password);
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("formMotDePasse"));
    dialog.setWindowTitle(QStringLiteral("Mot de passe"));
    dialog.setLabelText(
        (refused ? QStringLiteral("Le serveur a refusé le mot de passe.\n") : QString()) +
        QStringLiteral("Mot de passe de %1 :").arg(account));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuler"));
    // An empty text counts as giving up; password is then left unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty()) return false;
    password = dialog.textValue();
    return true;
}

void SetPasswordPrompt(PasswordPrompt prompt) { gPrompt = std::move(prompt); }

}  // namespace zib::gui
