/*
 * Runs one upload of the generated site through an external lftp process and reports how it went.
 * Start loads the plan, checks the server, obtains a password when a login is set and calls
 * Launch, which writes a temporary script and starts the process. Output then arrives
 * asynchronously in ReadOutput, which feeds whole lines to the progress object until Finished
 * drops the process and shows the result. After a refusal that the user can settle, RetryAfter
 * goes back to Launch with the same plan. A non-null process_ marks a run as under way, and Ended
 * waits until no further attempt follows.
 */
#include "gui/PublishDialog.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "core/upload/UploadRun.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordKeeper.h"

namespace zib::gui {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A reason of the core ("le script ...") as the first words of a window's message.
QString Sentence(const std::string& text) {
    QString s = FromUtf8(text);
    // An empty string has no first character to raise, hence the test.
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

std::function<void(const QUrl&)> gBrowserOpener;

// Trust questions asked in one publication at most: a server still refused after being
// trusted is reported, not asked about again and again.
constexpr int kMaxRetries = 3;

}  // namespace

void OpenInBrowser(const QUrl& url) {
    if (gBrowserOpener)
        gBrowserOpener(url);
    else
        QDesktopServices::openUrl(url);
}

// An empty function brings the desktop's browser back, since OpenInBrowser tests the opener at
// each call.
void SetBrowserOpener(std::function<void(const QUrl&)> opener) {
    gBrowserOpener = std::move(opener);
}

// Builds the controls and nothing more: no check is made and nothing is sent before Start.
TFormPublier::TFormPublier(std::string baseHtml, SiteSettings site, QWidget* parent)
    : QDialog(parent), baseHtml_(std::move(baseHtml)), site_(std::move(site)) {
    setObjectName(QStringLiteral("formPublier"));
    setWindowTitle(QStringLiteral("Publier"));
    auto* layout = new QVBoxLayout(this);
    labelAttention_ = new QLabel(this);
    labelAttention_->setObjectName(QStringLiteral("labelAttention"));
    labelAttention_->setWordWrap(true);
    labelAttention_->hide();
    labelFichier_ = new QLabel(this);
    labelFichier_->setObjectName(QStringLiteral("labelFichier"));
    labelProgression_ = new QLabel(this);
    labelProgression_->setObjectName(QStringLiteral("labelProgression"));
    labelProgression_->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    // The bar counts thousandths of the bytes to send, whatever the size of the site; ShowProgress
    // does the scaling.
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    bAnnuler_ = new QPushButton(QStringLiteral("&Annuler"), this);
    bAnnuler_->setObjectName(QStringLiteral("bAnnuler"));
    bAnnuler_->setToolTip(QStringLiteral("Arrêter l'envoi"));
    // Stays disabled until Launch has a process that Cancel can stop.
    bAnnuler_->setEnabled(false);
    connect(bAnnuler_, &QPushButton::clicked, this, &TFormPublier::Cancel);
    layout->addWidget(labelAttention_);
    layout->addWidget(labelFichier_);
    layout->addWidget(progressBar_);
    layout->addWidget(labelProgression_);
    layout->addWidget(bAnnuler_, 0, Qt::AlignRight);
    // Room for the summary's lines from the start; the window grows if a failure list needs
    // more.
    labelProgression_->setMinimumHeight(fontMetrics().lineSpacing() * 5);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(440, 160);
}

TFormPublier::~TFormPublier() {
    if (process_) {
        // waitForFinished delivers the process's signals itself. Without this disconnection
        // Finished would run, with its message boxes, in a window that is being destroyed.
        process_->disconnect(this);
        process_->terminate();
        // Three seconds to stop on the polite request, then a forced kill, so that lftp does not
        // outlive the window.
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    // Comes after the waits, when the process no longer needs its script. Does nothing when
    // Finished has already removed it.
    RemoveScript();
}

bool TFormPublier::Running() const { return process_ != nullptr; }

QString TFormPublier::StateText() const { return labelProgression_->text(); }

// Each check stops the upload before any process exists. True means that the start was requested:
// a program that then fails to start is reported later, through errorOccurred and Finished.
bool TFormPublier::Start() {
    std::string script;
    if (UploadStepStatus st = LoadUploadScript(baseHtml_, plan_, script); !st) {
        Boxes().error(this, Sentence(st.message()));
        return false;
    }
    // The server and login of the settings, also when they changed since the generation.
    plan_.host = UploadHost(site_);
    plan_.user = site_.login;
    if (Status st = ValidUploadHost(plan_.host); !st) {
        Boxes().error(this, FromUtf8(st.message()));
        return false;
    }
    // The example server of a new installation is nobody's: never send the site there.
    if (IsExampleUploadHost(plan_.host)) {
        Boxes().error(this, QStringLiteral("Le serveur « %1 » est celui de l'exemple : indiquez "
                                           "le vôtre dans « Réglages » (Serveur), puis relancez "
                                           "la génération et la publication.")
                                .arg(FromUtf8(plan_.host)));
        return false;
    }
    // Checked before the password question, which would be pointless without the program.
    if (FindLftp().empty()) {
        Boxes().error(this, QStringLiteral("Le programme lftp est introuvable. Installez le "
                                           "paquet Debian « lftp » (apt-get install lftp)."));
        return false;
    }
    // A warning only: the upload goes on, and the label stays visible beside the progress.
    if (UploadScheme(plan_.host) == "ftp://") {
        labelAttention_->setText(
            QStringLiteral("Attention, ftp:// n'est pas chiffré : le mot de passe circule en "
                           "clair. Préférez ftps:// ou sftp:// si le serveur les accepte."));
        labelAttention_->show();
    }
    // Reset here and not in Launch, so that the relaunches made by RetryAfter add up over one
    // publication.
    retries_ = 0;
    // Without a login name account_ and password_ stay empty, and Launch then passes no password
    // to lftp.
    if (!plan_.user.empty()) {
        account_ = FromUtf8(plan_.user + "@" + BareHost(plan_.host));
        // A password already kept is used without asking. If the server refuses it, RetryAfter
        // forgets it and asks for another.
        password_ = Passwords().password(account_);
        if (password_.isEmpty()) {
            if (!AskPassword(this, account_, false, password_)) return false;
            Passwords().keep(account_, password_);
        }
    }
    return Launch();
}

// Makes one attempt, with its own script, progress object and process; no other process may be
// running when it is called. When it returns false, process_ is still null.
bool TFormPublier::Launch() {
    std::string run;
    if (UploadStepStatus st = BuildRunScript(plan_, !password_.isEmpty(), run); !st) {
        Boxes().error(this, FromUtf8(st.message()));
        return false;
    }
    if (Status st = WriteTemporaryScript(run, scriptPath_); !st) {
        Boxes().error(this, Sentence(st.message()));
        return false;
    }
    // Destroys the previous progress object, the one RetryAfter received by reference. Nothing
    // there may read that argument, or a fingerprint taken from it, once Launch has been called.
    progress_ = std::make_unique<UploadProgress>(plan_, FilesToSend(plan_));
    pending_.clear();
    cancelled_ = false;

    process_ = new QProcess(this);
    // Error messages join the trace in one stream, so that ReadOutput hands both to the progress
    // object.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is at its end from the start, so lftp cannot sit waiting for an answer that
    // nobody can type.
    process_->setStandardInputFile(QProcess::nullDevice());
    // The password reaches lftp through its environment only ("open --env-password").
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the user's own environment must not stand in for the missing password
    // when none is set.
    env.remove(QStringLiteral("LFTP_PASSWORD"));
    if (!password_.isEmpty()) env.insert(QStringLiteral("LFTP_PASSWORD"), password_);
    process_->setProcessEnvironment(env);
    connect(process_, &QProcess::readyReadStandardOutput, this, &TFormPublier::ReadOutput);
    connect(process_, &QProcess::finished, this, &TFormPublier::Finished);
    // QProcess emits no finished signal for a program that could not start, so this case is sent
    // to Finished by hand, with values that count as a failure. After a crash finished does come,
    // and handling that error here too would be redundant.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) Finished(-1, QProcess::CrashExit);
    });
    // lftp's trace goes to its standard output, which it fills in blocks when that is no
    // terminal: stdbuf has it written line by line, so that the progress follows.
    const QString lftp = FromUtf8(FindLftp());
    const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    const QStringList lftpArgs = {QStringLiteral("-f"), FromUtf8(scriptPath_)};
    // Without stdbuf the upload still runs, but the progress may advance in larger jumps.
    if (stdbuf.isEmpty())
        process_->start(lftp, lftpArgs);
    else
        process_->start(stdbuf, QStringList{QStringLiteral("-oL"), lftp} + lftpArgs);
    bAnnuler_->setEnabled(true);
    ShowProgress();
    return true;
}

void TFormPublier::ReadOutput() {
    if (!process_ || !progress_) return;
    // A read can stop in the middle of a line, and the rest waits in pending_. For example
    // "abc\nde" feeds "abc" and keeps "de"; a following "f\n" then feeds "def".
    pending_ += process_->readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        progress_->Feed(pending_.left(end).toStdString());
        pending_.remove(0, end + 1);
    }
    ShowProgress();
}

void TFormPublier::ShowProgress() {
    if (!progress_) return;
    const std::string& file = progress_->currentFile();
    labelFichier_->setText(file.empty() ? QString()
                                        : QStringLiteral("Envoi de « %1 »").arg(FromUtf8(file)));
    labelProgression_->setText(FromUtf8(progress_->StatusLine()));
    const std::int64_t total = progress_->bytesTotal();
    // Multiplying before dividing keeps the fraction: 500 bytes of 2000 give 250, where dividing
    // first would give 0. A total of zero shows an empty bar instead of dividing by zero.
    progressBar_->setValue(total > 0 ? static_cast<int>(progress_->bytesSent() * 1000 / total) : 0);
}

void TFormPublier::RemoveScript() {
    if (!scriptPath_.empty()) ::unlink(scriptPath_.c_str());
    // With the path cleared a second call does nothing, so Finished and the destructor can both
    // call this.
    scriptPath_.clear();
}

// Ends one attempt, then reports it or lets RetryAfter begin the next. The null test makes a
// second notice for the same process harmless.
void TFormPublier::Finished(int exitCode, QProcess::ExitStatus status) {
    if (!process_) return;
    // Must precede the reset of process_, which ReadOutput needs in order to fetch the last
    // output.
    ReadOutput();
    // A last line without a line feed was left in pending_ and is fed here, as it may hold the
    // reason of the failure.
    if (!pending_.isEmpty()) progress_->Feed(pending_.toStdString());
    pending_.clear();
    process_->disconnect(this);
    // This function runs inside a signal of the process, so the object is deleted later, not under
    // its own feet. Clearing process_ before the message boxes makes Running false while they are
    // open.
    process_->deleteLater();
    process_ = nullptr;
    RemoveScript();
    bAnnuler_->setEnabled(false);
    // An exit code of 0 after Cancel is still an interrupted upload.
    const bool succeeded = status == QProcess::NormalExit && exitCode == 0 && !cancelled_;
    progress_->Finish(succeeded);
    ShowProgress();
    // Cleared after ShowProgress, which may have written the last file's name there again.
    labelFichier_->clear();
    const QString summary = FromUtf8(progress_->Summary());

    // Tested before RetryAfter, so that a cancelled upload is neither started again nor followed
    // by trust questions.
    if (cancelled_) {
        const QString text = QStringLiteral(
            "Envoi interrompu ; le serveur peut n'avoir reçu qu'une partie du site.");
        labelProgression_->setText(text + QLatin1Char('\n') + summary);
        Boxes().information(this, text + QStringLiteral("\n\n") + summary);
        emit Ended();
        return;
    }
    if (succeeded) {
        labelProgression_->setText(QStringLiteral("Publication terminée.\n") + summary);
        const QString address = QStringLiteral("http://") + FromUtf8(site_.publicAddress);
        if (Boxes().question(this, QStringLiteral("Publier"),
                             QStringLiteral("Publication terminée.\n\n%1\n\nOuvrir le site publié, "
                                            "%2, dans le navigateur ?")
                                 .arg(summary, address)))
            OpenInBrowser(QUrl(address));
        emit Ended();
        return;
    }
    // True means that a new process is running. Its own end comes back to this function, so
    // neither a failure nor Ended is announced yet.
    if (RetryAfter(*progress_)) return;
    labelProgression_->setText(QStringLiteral("La publication a échoué.\n") + summary);
    Boxes().error(this, QStringLiteral("La publication a échoué (lftp s'est arrêté avec le code "
                                       "%1).\n\n%2")
                            .arg(exitCode)
                            .arg(summary));
    emit Ended();
}

// Handles a refused login, an untrusted certificate and an unknown host key; each ends in a new
// Launch if the user agrees. False leaves the failure for Finished to report.
bool TFormPublier::RetryAfter(const UploadProgress& progress) {
    // Counts every failed attempt, even one that leads to no question. With a limit of 3, the
    // fourth failure after one Start is reported directly.
    if (++retries_ > kMaxRetries) return false;
    const std::string scheme = UploadScheme(plan_.host);
    const QString host = FromUtf8(BareHost(plan_.host));
    if (progress.loginRefused() && !account_.isEmpty()) {
        // The password kept is wrong: it is forgotten, and asked for again.
        Passwords().forget(account_);
        password_.clear();
        if (!AskPassword(this, account_, true, password_)) return false;
        Passwords().keep(account_, password_);
        return Launch();
    }
    if (scheme == "ftps://" && !progress.untrustedCertificate().empty()) {
        const std::string& fingerprint = progress.untrustedCertificate();
        if (!Boxes().question(
                this, QStringLiteral("Certificat du serveur"),
                QStringLiteral("Le certificat du serveur %1 n'est pas reconnu (il est peut-être "
                               "signé par le serveur lui-même).\n\nEmpreinte SHA-1 :\n%2\n\n"
                               "Vérifiez cette empreinte auprès de l'hébergeur. Faire confiance "
                               "une fois pour toutes à ce certificat ?")
                    .arg(host, FromUtf8(fingerprint))))
            return false;
        if (UploadStepStatus st = TrustServer(plan_.host, fingerprint); !st) {
            Boxes().error(this, Sentence(st.message()));
            return false;
        }
        return Launch();
    }
    if (scheme == "sftp://" && progress.unknownHostKey()) {
        const std::vector<std::string> prints = HostKeyFingerprints(BareHost(plan_.host));
        // With no fingerprint to show, the user would have nothing to verify, so no trust is asked
        // for.
        if (prints.empty()) return false;
        QString shown;
        for (const std::string& print : prints) shown += QStringLiteral("\n") + FromUtf8(print);
        if (!Boxes().question(
                this, QStringLiteral("Clé d'hôte du serveur"),
                QStringLiteral("La clé d'hôte du serveur %1 est inconnue.\n\nEmpreinte%2 :%3\n\n"
                               "Vérifiez cette empreinte auprès de l'hébergeur. Faire confiance "
                               "une fois pour toutes à ce serveur ?")
                    .arg(host, prints.size() > 1 ? QStringLiteral("s") : QString(), shown)))
            return false;
        // Every fingerprint shown must be recorded before the relaunch; the first one that cannot
        // be ends the retry.
        for (const std::string& print : prints)
            if (UploadStepStatus st = TrustServer(plan_.host, print); !st) {
                Boxes().error(this, Sentence(st.message()));
                return false;
            }
        return Launch();
    }
    return false;
}

// Only requests the stop. The process ends later, and Finished then finds cancelled_ set and gives
// the summary.
void TFormPublier::Cancel() {
    if (!process_) return;
    cancelled_ = true;
    labelProgression_->setText(QStringLiteral("Arrêt de l'envoi…"));
    // lftp running a script stops cleanly on SIGTERM; one that does not is killed.
    process_->terminate();
    QProcess* process = process_;
    // The process is the timer's context object, so the kill is dropped if Finished has had it
    // deleted within the five seconds. The captured pointer also keeps the kill away from a later
    // process.
    QTimer::singleShot(5000, process, [process] { process->kill(); });
}

// Closing during an upload only cancels it: the window has to survive for Finished to show the
// summary. It can be closed once the process has ended.
void TFormPublier::closeEvent(QCloseEvent* event) {
    if (Running()) {
        Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormPublier::reject() {
    // Escape while lftp runs stops it; the window stays to tell how far it went.
    if (Running()) {
        Cancel();
        return;
    }
    QDialog::reject();
}

}  // namespace zib::gui
