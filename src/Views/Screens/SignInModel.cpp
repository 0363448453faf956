#include "Views/Screens/SignInModel.h"

#include "Account/AuthService.h"
#include "Account/UsageFetching.h"
#include "Paste/Pasteboard.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/SignInTexts.h"

#include <QPointer>

namespace quorvik {

SignInModel::SignInModel(AuthService& auth, UsageFetching* usage, Pasteboard* pasteboard, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_usage(usage)
    , m_pasteboard(pasteboard)
{
    connect(&m_auth, &AuthService::savedSessionIssueChanged, this, &SignInModel::keychainIssueChanged);
    connect(&m_auth, &AuthService::unopenedSignInPageChanged, this, &SignInModel::signInPageDidChange);
}

QString SignInModel::signInPage() const
{
    return m_auth.unopenedSignInPage().toString(QUrl::FullyEncoded);
}

void SignInModel::signInPageDidChange()
{
    setSignInPageCopied(false);
    emit signInPageChanged();
    // No browser took the page of the attempt under way: that attempt has failed as far
    // as the user can tell, though the page opened by hand still signs in.
    if (m_inFlight && !m_auth.unopenedSignInPage().isEmpty()) {
        setErrorText(AuthError::of(AuthError::Kind::browserLoginUnavailable).description());
        setInFlight(false);
    }
}

void SignInModel::copySignInPage()
{
    const QString page = signInPage();
    if (page.isEmpty() || !m_pasteboard)
        return;
    fireAndForget(runCopy(QPointer(this), *m_pasteboard, page));
}

QCoro::Task<> SignInModel::runCopy(QPointer<SignInModel> self, Pasteboard& pasteboard, QString page)
{
    auto copying = copyToPasteboard(pasteboard, page);
    const bool copied = co_await copying;
    if (self && copied && self->signInPage() == page)
        self->setSignInPageCopied(true);
}

void SignInModel::setSignInPageCopied(bool copied)
{
    if (copied == m_signInPageCopied)
        return;
    m_signInPageCopied = copied;
    emit signInPageCopiedChanged();
}

QString SignInModel::keychainIssueText() const
{
    const auto& issue = m_auth.savedSessionIssue();
    return issue ? SignInTexts::keychainIssueMessage(*issue) : QString();
}

QString SignInModel::storageNote() const
{
    return SignInTexts::sessionStorageNote();
}

void SignInModel::submit()
{
    if (m_inFlight)
        return;
    // Waiting shows at once, before the browser opens, and a second click is ignored
    // from here on.
    setInFlight(true);
    fireAndForget(attemptSignIn());
}

void SignInModel::retryKeychain()
{
    m_auth.retryLoadingSavedSession();
}

QCoro::Task<> SignInModel::attemptSignIn()
{
    QPointer<SignInModel> self(this);
    AuthService& auth = m_auth;
    UsageFetching* usage = m_usage;
    const quint64 attempt = ++m_attempt;
    setErrorText(QString());
    auto signingIn = auth.signInViaBrowser();
    const tl::expected<void, AuthError> result = co_await signingIn;
    if (result && usage)
        co_await usage->refresh();
    if (!self || self->m_attempt != attempt)
        co_return; // the page went away meanwhile, or the user started over
    // A sign-in made on the page opened by hand clears the browser's error.
    self->setErrorText(result ? QString() : result.error().description());
    self->setInFlight(false);
}

void SignInModel::setInFlight(bool inFlight)
{
    if (inFlight == m_inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

void SignInModel::setErrorText(const QString& text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

} // namespace quorvik
