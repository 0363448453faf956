#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class AuthService;
class Pasteboard;
class UsageFetching;

// The browser sign-in as the sign-in screen of the gate and the account page's sign-in
// card show it: one attempt at a time, its waiting state and its error line, and the
// saved-session problem with its "Try Again". The card's variant (given the usage
// service) refreshes the usage figures after a successful sign-in before it stops
// waiting. An attempt runs to its end even when the page that started it has gone.
// When no browser took the sign-in page, the attempt stops waiting with that error
// while the service still waits for the page: its address is offered to copy, and a
// sign-in made there by hand still ends the gate.
class SignInModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window and the account page")
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString keychainIssueText READ keychainIssueText NOTIFY keychainIssueChanged)
    Q_PROPERTY(QString storageNote READ storageNote CONSTANT)
    Q_PROPERTY(QString signInPage READ signInPage NOTIFY signInPageChanged)
    Q_PROPERTY(bool signInPageCopied READ signInPageCopied NOTIFY signInPageCopiedChanged)
public:
    // `pasteboard` (may be missing) takes the copied sign-in address.
    explicit SignInModel(
        AuthService& auth, UsageFetching* usage = nullptr, Pasteboard* pasteboard = nullptr, QObject* parent = nullptr);

    bool inFlight() const { return m_inFlight; }
    // Empty while there is nothing to say.
    QString errorText() const { return m_errorText; }
    QString keychainIssueText() const;
    QString storageNote() const;
    // The address of the sign-in page no browser took, while it is still waited for;
    // empty otherwise.
    QString signInPage() const;
    bool signInPageCopied() const { return m_signInPageCopied; }

    // The sign-in button: ignored while an attempt waits.
    Q_INVOKABLE void submit();
    // "Try Again" on the saved-session problem.
    Q_INVOKABLE void retryKeychain();
    // Copies the sign-in page's address to the clipboard.
    Q_INVOKABLE void copySignInPage();

signals:
    void inFlightChanged();
    void errorTextChanged();
    void keychainIssueChanged();
    void signInPageChanged();
    void signInPageCopiedChanged();

private:
    QCoro::Task<> attemptSignIn();
    void setInFlight(bool inFlight);
    void setErrorText(const QString& text);
    void signInPageDidChange();
    void setSignInPageCopied(bool copied);
    static QCoro::Task<> runCopy(QPointer<SignInModel> self, Pasteboard& pasteboard, QString page);

    AuthService& m_auth;
    UsageFetching* m_usage;
    Pasteboard* m_pasteboard;
    // Moves with each attempt: the result of one the user has started again over is
    // not shown.
    quint64 m_attempt = 0;
    bool m_inFlight = false;
    bool m_signInPageCopied = false;
    QString m_errorText;
};

} // namespace quorvik
