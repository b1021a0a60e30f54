#pragma once
// Where the window keeps the server's password between uploads: the desktop's keyring (the
// Secret Service) when one answers, otherwise the memory of the running program. A password
// is never written to a file by the program, nor put on a command line.

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace zib::gui {

class PasswordKeeper {
public:
    virtual ~PasswordKeeper() = default;
    // The password kept for `account` ("login@host"); empty when none is known.
    virtual QString password(const QString& account) = 0;
    virtual void keep(const QString& account, const QString& password) = 0;
    virtual void forget(const QString& account) = 0;
};

// Keeps the passwords while the program runs (also the tests' keyring).
class MemoryPasswordKeeper : public PasswordKeeper {
public:
    QString password(const QString& account) override { return passwords_.value(account); }
    void keep(const QString& account, const QString& password) override {
        passwords_.insert(account, password);
    }
    void forget(const QString& account) override { passwords_.remove(account); }

private:
    QHash<QString, QString> passwords_;
};

// The desktop's keyring through QtKeychain; once the keyring fails to answer, the memory.
class KeyringPasswordKeeper : public PasswordKeeper {
public:
    QString password(const QString& account) override;
    void keep(const QString& account, const QString& password) override;
    void forget(const QString& account) override;

private:
    bool keyringAnswers_ = true;
    MemoryPasswordKeeper memory_;
};

// The keeper the program uses: KeyringPasswordKeeper unless a test installed another.
PasswordKeeper& Passwords();
// Installs `keeper` (not owned); nullptr goes back to the keyring.
void SetPasswords(PasswordKeeper* keeper);

// Asks the user for the password of `account` in a French dialog, the text hidden as it is
// typed; false when the user gave up. Tests install an answer of their own.
using PasswordPrompt =
    std::function<bool(QWidget* parent, const QString& account, bool refused, QString& password)>;
bool AskPassword(QWidget* parent, const QString& account, bool refused, QString& password);
// Installs `prompt` in place of the dialog; an empty function goes back to the dialog.
void SetPasswordPrompt(PasswordPrompt prompt);

}  // namespace zib::gui
