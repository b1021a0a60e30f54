/*
 * Publishes the site by running lftp twice: one run reads the server, the next sends what the
 * resulting plan asks for. Start makes the checks and obtains the password, StartListing and
 * Launch start a run, and ReadOutput feeds lftp's lines to progress_ until Finished hands over to
 * ListingEnded or TransferEnded according to phase_. A failed listing may go through RetryAfter,
 * which settles the password or the trust in the server and lists again. process_ is non-null only
 * during a run; Cancel merely asks lftp to stop, and the outcome still arrives through Finished.
 * End closes a publication and emits Ended.
 */
#include "gui/PublishDialog.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "core/upload/UploadRun.h"
#include "gui/Fields.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordKeeper.h"

namespace zib::gui {

namespace {

// A reason of the core ("le script ...") as the first words of a window's message.
QString Sentence(const std::string& text) {
    // Only the first letter changes; the test for an empty text guards s[0].
    QString s = FromUtf8(text);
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

void SetBrowserOpener(std::function<void(const QUrl&)> opener) {
    gBrowserOpener = std::move(opener);
}

// The settings are held by value, so a publication keeps the server and login it was opened with
// even if the caller's settings change.
TFormPublier::TFormPublier(std::string baseHtml, SiteSettings site, QWidget* parent)
    : QDialog(parent), baseHtml_(std::move(baseHtml)), site_(std::move(site)) {
    setObjectName(QStringLiteral("formPublier"));
    setWindowTitle(QStringLiteral("Publier"));
    auto* layout = new QVBoxLayout(this);
    labelWarning_ = new QLabel(this);
    labelWarning_->setObjectName(QStringLiteral("labelAttention"));
    labelWarning_->setWordWrap(true);
    labelWarning_->hide();
    labelFichier_ = new QLabel(this);
    labelFichier_->setObjectName(QStringLiteral("labelFichier"));
    labelProgress_ = new QLabel(this);
    labelProgress_->setObjectName(QStringLiteral("labelProgression"));
    labelProgress_->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    // The bar counts thousandths of the bytes to send, the scale ShowProgress computes.
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    bAnnuler_ = new QPushButton(QStringLiteral("&Annuler"), this);
    bAnnuler_->setObjectName(QStringLiteral("bAnnuler"));
    bAnnuler_->setToolTip(QStringLiteral("Arrêter l'envoi"));
    bAnnuler_->setEnabled(false);
    // Without this, Enter could press the cancel button, as QDialog treats its push buttons as
    // automatic defaults.
    bAnnuler_->setAutoDefault(false);
    connect(bAnnuler_, &QPushButton::clicked, this, &TFormPublier::Cancel);
    bFermer_ = new QPushButton(QStringLiteral("&Fermer"), this);
    bFermer_->setObjectName(QStringLiteral("bFermer"));
    bFermer_->setToolTip(QStringLiteral("Fermer la fenêtre de la publication"));
    bFermer_->setEnabled(false);
    connect(bFermer_, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(labelWarning_);
    layout->addWidget(labelFichier_);
    layout->addWidget(progressBar_);
    layout->addWidget(labelProgress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bAnnuler_);
    buttons->addWidget(bFermer_);
    layout->addLayout(buttons);
    // Room for the summary's lines from the start; the window grows if a failure list needs
    // more.
    labelProgress_->setMinimumHeight(fontMetrics().lineSpacing() * 5);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    resize(440, 160);
}

// The signals are cut first so that Finished cannot run on an object being destroyed. lftp then
// gets up to 3 seconds to stop by itself before it is killed. The script is removed last, once
// lftp should no longer need it.
TFormPublier::~TFormPublier() {
    if (process_) {
        process_->disconnect(this);
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    RemoveScript();
}

// Finished clears process_ before it calls the handlers, so this is false between the listing and
// the transfer.
bool TFormPublier::Running() const { return process_ != nullptr; }

QString TFormPublier::StateText() const { return labelProgress_->text(); }

// Each refusal has been reported by the time false is returned, and Ended is not emitted for it.
// The checks that need no input from the user come first, so nobody types a password for a
// publication that cannot start.
bool TFormPublier::Start() {
    Result<PublicationRecord> record = ReadPublicationRecord(baseHtml_);
    if (!record) {
        Boxes().error(this, Sentence(record.message()));
        return false;
    }
    // The server, login and folder of the settings of today.
    host_ = UploadHost(site_);
    if (Status st = ValidUploadHost(host_); !st) {
        Boxes().error(this, FromUtf8(st.message()));
        return false;
    }
    // The example server of a new installation is nobody's: never send the site there.
    if (IsExampleUploadHost(host_)) {
        Boxes().error(this, QStringLiteral("Le serveur « %1 » est celui de l'exemple : indiquez "
                                           "le vôtre dans « Réglages » (Serveur), puis relancez "
                                           "la publication.")
                                .arg(FromUtf8(host_)));
        return false;
    }
    if (FindLftp().empty()) {
        Boxes().error(this, QStringLiteral("Le programme lftp est introuvable. Installez le "
                                           "paquet Debian « lftp » (apt-get install lftp)."));
        return false;
    }
    const std::string scheme = UploadScheme(host_);
    if (scheme == "ftp://") {
        labelWarning_->setText(
            QStringLiteral("Attention, ftp:// n'est pas chiffré : le mot de passe circule en "
                           "clair. Préférez ftps:// ou sftp:// si le serveur les accepte."));
        labelWarning_->show();
    }
    up_ = std::make_unique<Publication>(std::move(*record), host_, site_.login, site_.remoteFolder);
    retries_ = 0;
    password_.clear();
    account_.clear();
    // Without a login there is no account: no password is looked up or asked for, and RetryAfter
    // leaves out its password branch.
    if (!site_.login.empty()) {
        account_ = FromUtf8(site_.login + "@" + BareHost(host_));
        password_ = Passwords().password(account_);
        // Over SSH the user's keys come first: the password is asked only if they are refused.
        if (password_.isEmpty() && scheme != "sftp://") {
            if (!AskPassword(this, account_, false, password_)) {
                Boxes().information(this,
                                    QStringLiteral("Publication annulée : rien n'a été envoyé."));
                return false;
            }
            // The password is kept before the server has judged it; RetryAfter forgets it if it is
            // refused.
            Passwords().keep(account_, password_);
        }
    }
    return StartListing();
}

// Also the way back in after RetryAfter has changed the password or the trust, so the script is
// written anew from the current password_.
bool TFormPublier::StartListing() {
    std::string script;
    if (UploadStepStatus st = up_->ListingScript(!password_.isEmpty(), script); !st) {
        Boxes().error(this, Sentence(st.message()));
        return false;
    }
    static const UploadPlan kNoPlan;
    // The listing has no files to count, hence the empty plan; the object is there to collect the
    // connection errors that RetryAfter and ListingEnded read. It must exist before Launch, since
    // Finished uses it without a test.
    progress_ = std::make_unique<UploadProgress>(kNoPlan);
    phase_ = Phase::Listing;
    labelFichier_->setText(QStringLiteral("Lecture du serveur…"));
    return Launch(script);
}

// True means only that the start was requested. A program that cannot be started is reported
// later, through errorOccurred and Finished.
bool TFormPublier::Launch(const std::string& script) {
    // The script of the previous run goes first, because scriptPath_ remembers only one.
    RemoveScript();
    if (Status st = WriteTemporaryScript(script, scriptPath_); !st) {
        Boxes().error(this, Sentence(st.message()));
        return false;
    }
    // What the previous run left, a partial line or a cancellation, must not count against this
    // one.
    pending_.clear();
    cancelled_ = false;

    process_ = new QProcess(this);
    // Errors and trace arrive as one stream; ReadOutput reads standard output only and would
    // otherwise miss what lftp writes to standard error.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // lftp finds the end of input at once instead of waiting for an answer nobody can type.
    process_->setStandardInputFile(QProcess::nullDevice());
    // The password reaches lftp through its environment only ("open --env-password").
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the user's environment is dropped, so a run without a password does
    // not pick up another one.
    env.remove(QStringLiteral("LFTP_PASSWORD"));
    if (!password_.isEmpty()) env.insert(QStringLiteral("LFTP_PASSWORD"), password_);
    process_->setProcessEnvironment(env);
    connect(process_, &QProcess::readyReadStandardOutput, this, &TFormPublier::ReadOutput);
    connect(process_, &QProcess::finished, this, &TFormPublier::Finished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits no finished signal when the program could not start, so the end is
        // signalled here. The other errors are left alone: after a crash, finished does come, and
        // handling both would end the run twice.
        if (error == QProcess::FailedToStart) Finished(-1, QProcess::CrashExit);
    });
    // lftp's trace goes to its standard output, which it fills in blocks when that is no
    // terminal: stdbuf has it written line by line, so that the progress follows.
    const QString lftp = FromUtf8(FindLftp());
    const QString stdbuf = QStandardPaths::findExecutable(QStringLiteral("stdbuf"));
    const QStringList lftpArgs = {QStringLiteral("-f"), FromUtf8(scriptPath_)};
    // Without stdbuf the publication still runs, but the progress may advance in jumps.
    if (stdbuf.isEmpty())
        process_->start(lftp, lftpArgs);
    else
        process_->start(stdbuf, QStringList{QStringLiteral("-oL"), lftp} + lftpArgs);
    bAnnuler_->setEnabled(true);
    bFermer_->setEnabled(false);
    ShowProgress();
    return true;
}

void TFormPublier::ReadOutput() {
    if (!process_ || !progress_) return;
    pending_ += process_->readAllStandardOutput();
    qsizetype end;
    // Output arrives in pieces that need not stop at a line's end. After "ab\ncd" the line "ab" is
    // fed and "cd" waits; when "ef\n" follows, "cdef" is fed.
    while ((end = pending_.indexOf('\n')) >= 0) {
        progress_->Feed(pending_.left(end).toStdString());
        pending_.remove(0, end + 1);
    }
    ShowProgress();
}

void TFormPublier::ShowProgress() {
    // While the server is being listed, the labels keep their own text.
    if (!progress_ || phase_ != Phase::Transfer) return;
    const std::string& file = progress_->currentFile();
    labelFichier_->setText(file.empty() ? QString()
                                        : QStringLiteral("Envoi de « %1 »").arg(FromUtf8(file)));
    labelProgress_->setText(FromUtf8(progress_->StatusLine()));
    const std::int64_t total = progress_->bytesTotal();
    // 3 MB sent out of 12 MB give 3 * 1000 / 12 = 250, a quarter of the bar. A plan of 0 bytes
    // shows 0 instead of dividing by zero.
    progressBar_->setValue(total > 0 ? static_cast<int>(progress_->bytesSent() * 1000 / total) : 0);
}

// Ended is emitted last, so a listener finds the buttons already set for a finished publication.
void TFormPublier::End() {
    phase_ = Phase::None;
    labelFichier_->clear();
    bAnnuler_->setEnabled(false);
    bFermer_->setEnabled(true);
    bFermer_->setDefault(true);
    bFermer_->setFocus();
    emit Ended();
}

void TFormPublier::RemoveScript() {
    // The path is cleared afterwards, so a further call does nothing until Launch writes another
    // script.
    if (!scriptPath_.empty()) ::unlink(scriptPath_.c_str());
    scriptPath_.clear();
}

// Reached from the finished signal or from a failed start; the test on process_ ignores a second
// notice for the same run.
void TFormPublier::Finished(int exitCode, QProcess::ExitStatus status) {
    if (!process_) return;
    // What is still in the pipe is read before the run is judged, and a last line without its
    // newline is fed by hand: the reason of a failure may be there.
    ReadOutput();
    if (!pending_.isEmpty()) progress_->Feed(pending_.toStdString());
    pending_.clear();
    process_->disconnect(this);
    // This runs inside a signal of the process itself, so deletion is put off until control is
    // back in the event loop. process_ is cleared now because the handlers below may launch the
    // next run.
    process_->deleteLater();
    process_ = nullptr;
    RemoveScript();
    bAnnuler_->setEnabled(false);
    // A cancelled run counts as failed even if lftp ends with code 0.
    const bool succeeded = status == QProcess::NormalExit && exitCode == 0 && !cancelled_;
    progress_->Finish(succeeded);
    if (phase_ == Phase::Listing)
        ListingEnded(succeeded, exitCode);
    else
        TransferEnded(succeeded, exitCode);
}

void TFormPublier::ListingEnded(bool succeeded, int exitCode) {
    if (cancelled_) {
        const QString text = QStringLiteral("Publication interrompue : rien n'a été envoyé.");
        labelProgress_->setText(text);
        Boxes().information(this, text);
        End();
        return;
    }
    if (!succeeded) {
        // True means that RetryAfter has taken over, by starting another listing or by ending the
        // publication, so nothing more may be reported here.
        if (RetryAfter(*progress_)) return;
        QString reason = FromUtf8(progress_->connectionError());
        if (progress_->loginRefused())
            reason = QStringLiteral("le serveur a refusé l'identifiant ou le mot de passe (%1)")
                         .arg(reason);
        const QString text =
            QStringLiteral(
                "La publication a échoué : le serveur %1 n'a pas pu être lu (lftp "
                "s'est arrêté avec le code %2%3). Rien n'a été envoyé.")
                .arg(FromUtf8(BareHost(host_)))
                .arg(exitCode)
                .arg(reason.isEmpty() ? QString() : QStringLiteral(" : ") + reason);
        labelProgress_->setText(text);
        Boxes().error(this, text);
        End();
        return;
    }
    // The plan can be made only now that the listing is complete; the transfer script and the new
    // progress counter both come from it.
    up_->MakePlan(true);
    std::string script;
    if (UploadStepStatus st = up_->TransferScript(script); !st) {
        Boxes().error(this, Sentence(st.message()));
        End();
        return;
    }
    progress_ = std::make_unique<UploadProgress>(up_->plan());
    phase_ = Phase::Transfer;
    // An empty script means there is nothing to run: lftp is not started and the end is handled as
    // a success with code 0.
    if (script.empty()) {
        TransferEnded(true, 0);
        return;
    }
    // Launch has already told the user why it failed, so only the closing steps remain.
    if (!Launch(script)) End();
}

void TFormPublier::TransferEnded(bool succeeded, int exitCode) {
    // What the server confirmed receiving counts, whatever happened after.
    if (Status st = up_->RecordSent(*progress_); !st) {
        labelWarning_->setText(FromUtf8(st.message()));
        labelWarning_->show();
    }
    // Must come before End, which resets phase_ and would turn this last refresh into a no-op.
    ShowProgress();
    const QString summary = FromUtf8(progress_->Summary());
    if (cancelled_) {
        const QString text = QStringLiteral(
            "Envoi interrompu ; le serveur peut n'avoir reçu qu'une partie du site.");
        labelProgress_->setText(text + QLatin1Char('\n') + summary);
        Boxes().information(this, text + QStringLiteral("\n\n") + summary);
        End();
        return;
    }
    // An exit code of 0 is not enough: one file recorded as failed makes the whole publication a
    // failure, with the summary shown.
    if (succeeded && progress_->failures().empty()) {
        labelProgress_->setText(QStringLiteral("Publication terminée.\n") + summary);
        const QString address = QStringLiteral("http://") + FromUtf8(site_.publicAddress);
        // End comes before the question, so the window is already in its finished state and Ended
        // has been emitted while the user decides.
        End();
        if (Boxes().question(this, QStringLiteral("Publier"),
                             QStringLiteral("Publication terminée.\n\n%1\n\nOuvrir le site publié, "
                                            "%2, dans le navigateur ?")
                                 .arg(summary, address)))
            OpenInBrowser(QUrl(address));
        return;
    }
    labelProgress_->setText(QStringLiteral("La publication a échoué.\n") + summary);
    Boxes().error(this, QStringLiteral("La publication a échoué (lftp s'est arrêté avec le code "
                                       "%1).\n\n%2")
                            .arg(exitCode)
                            .arg(summary));
    End();
}

// Tries to remove the cause of a failed listing. True tells the caller to stop, false to report
// the failure. The count is shared by passwords, certificates and host keys and reset only by
// Start: with a limit of 3, the fourth failed listing is reported without another question.
bool TFormPublier::RetryAfter(const UploadProgress& progress) {
    if (++retries_ > kMaxRetries) return false;
    const std::string scheme = UploadScheme(host_);
    const QString host = FromUtf8(BareHost(host_));
    if (progress.loginRefused() && !account_.isEmpty()) {
        // The password kept is wrong: it is forgotten, and asked for again. Over SSH without
        // a password, the keys were refused: the password is asked for the first time.
        const bool keysRefused = scheme == "sftp://" && password_.isEmpty();
        Passwords().forget(account_);
        password_.clear();
        // The third argument tells the dialog whether a password was refused; it is false when
        // only the SSH keys were. Giving up ends the publication here, hence the true returned
        // below.
        if (!AskPassword(this, account_, !keysRefused, password_)) {
            labelProgress_->setText(QStringLiteral("Publication annulée : rien n'a été envoyé."));
            Boxes().information(this, QStringLiteral("Publication annulée : rien n'a été envoyé."));
            End();
            return true;
        }
        Passwords().keep(account_, password_);
        return StartListing();
    }
    if (scheme == "ftps://" && !progress.untrustedCertificate().empty()) {
        // This refers to text inside progress_, which StartListing replaces, so it must not be
        // used after that call.
        const std::string& fingerprint = progress.untrustedCertificate();
        if (!Boxes().question(
                this, QStringLiteral("Certificat du serveur"),
                QStringLiteral("Le certificat du serveur %1 n'est pas reconnu (il est peut-être "
                               "signé par le serveur lui-même).\n\nEmpreinte SHA-1 :\n%2\n\n"
                               "Vérifiez cette empreinte auprès de l'hébergeur. Faire confiance "
                               "une fois pour toutes à ce certificat ?")
                    .arg(host, FromUtf8(fingerprint))))
            return false;
        if (UploadStepStatus st = TrustServer(host_, fingerprint); !st) {
            Boxes().error(this, Sentence(st.message()));
            return false;
        }
        return StartListing();
    }
    if (scheme == "sftp://" && progress.unknownHostKey()) {
        const std::vector<std::string> prints = HostKeyFingerprints(BareHost(host_));
        // With no fingerprint to show, the user has nothing to compare, so no question is asked
        // and the failure is reported.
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
        // The one answer covers all the fingerprints shown, so each is recorded before the server
        // is listed again.
        for (const std::string& print : prints)
            if (UploadStepStatus st = TrustServer(host_, print); !st) {
                Boxes().error(this, Sentence(st.message()));
                return false;
            }
        return StartListing();
    }
    // Other failures have no remedy here and go back to the caller to be reported.
    return false;
}

void TFormPublier::Cancel() {
    if (!process_) return;
    // Set before the stop is requested, so that Finished and the handler after it tell a
    // cancellation from a failure.
    cancelled_ = true;
    labelProgress_->setText(QStringLiteral("Arrêt de l'envoi…"));
    // lftp running a script stops cleanly on SIGTERM; one that does not is killed.
    process_->terminate();
    QProcess* process = process_;
    // The process is the timer's context: once Finished has had it deleted, the timer is dropped
    // with it. The local pointer also keeps a late kill from hitting a process started since, as
    // process_ would then name another one.
    QTimer::singleShot(5000, process, [process] { process->kill(); });
}

// A close request during a run only stops lftp; the user closes the window again once the outcome
// is shown.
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
