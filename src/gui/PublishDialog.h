#pragma once
// "Publier": sends the last generated site to the server in the background, with lftp,
// in two runs: a listing of the server, then the transfer of the plan made from it and
// from the record of the generation (core/upload/UploadRun.h). It shows how far it went:
// the file under way, the files and bytes sent out of the total, the clips removed.
// "Annuler" stops lftp. At the end, a summary from the server's replies (sent, unchanged,
// removed, already absent, left out, each failure named), the offer to open the site's
// public address in the browser, and "Fermer".
//
// The server, login and folder are those of the site's settings the day it runs. A login
// name set there needs a password over FTP: the window asks for it when none is kept and
// hands it to lftp through its environment only. Over SSH the user's keys are tried first,
// and the password asked only when the server refuses them. A certificate (ftps://) or SSH
// host key (sftp://) that is not trusted yet is shown by its fingerprint, and trusted once
// for all when the webmaster answers "Oui".

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "core/settings/SiteSettings.h"
#include "core/upload/LftpScript.h"
#include "core/upload/UploadProgress.h"
#include "core/upload/UploadRun.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zib::gui {

class TFormPublier : public QDialog {
    Q_OBJECT
public:
    // `baseHtml`: the site's folder on disk (UTF-8, ending in '/').
    TFormPublier(std::string baseHtml, SiteSettings site, QWidget* parent = nullptr);
    ~TFormPublier() override;

    // Prepares the upload and starts lftp; false (and says why) when it cannot start.
    bool Start();
    bool Running() const;
    // Stops lftp (the "Annuler" button).
    void Cancel();
    // The text the window shows under the progress.
    QString StateText() const;

signals:
    // lftp ended and the summary was given (also after Cancel).
    void Ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class Phase { None, Listing, Transfer };
    // The listing run; false (and says why) when it cannot start.
    bool StartListing();
    bool Launch(const std::string& script);
    void ReadOutput();
    void Finished(int exitCode, QProcess::ExitStatus status);
    void ListingEnded(bool succeeded, int exitCode);
    void TransferEnded(bool succeeded, int exitCode);
    void ShowProgress();
    // The end of the publication: "Annuler" greyed, "Fermer" the default.
    void End();
    // After a refusal lftp explained: asks what can be asked and runs again; true when it did.
    bool RetryAfter(const UploadProgress& progress);
    void RemoveScript();

    std::string baseHtml_;
    SiteSettings site_;
    std::string host_;
    std::unique_ptr<Publication> up_;
    Phase phase_ = Phase::None;
    QString account_;  // "login@host", empty without a login name
    QString password_;
    std::unique_ptr<UploadProgress> progress_;
    QProcess* process_ = nullptr;
    std::string scriptPath_;
    QByteArray pending_;
    bool cancelled_ = false;
    int retries_ = 0;

    QLabel* labelWarning_ = nullptr;
    QLabel* labelFichier_ = nullptr;
    QLabel* labelProgress_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* bAnnuler_ = nullptr;
    QPushButton* bFermer_ = nullptr;
};

// Opens an address in the desktop's browser (QDesktopServices); tests install their own.
void OpenInBrowser(const QUrl& url);
void SetBrowserOpener(std::function<void(const QUrl&)> opener);

}  // namespace zib::gui
