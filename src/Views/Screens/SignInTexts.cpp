/*
 * Builds the sentences shown around signing in: where the session is stored, why a saved one could
 * not be opened, and what the plan and retention terms are. The last two switch wording on the
 * deployment, and the others do not depend on it.
 */
#include "Views/Screens/SignInTexts.h"

#include "Views/Screens/Settings/UsageSummary.h"

namespace quorvik::SignInTexts {

namespace {
const QString appName = QStringLiteral("Quorvik");
}

QString sessionStorageNote()
{
    return appName
        + QStringLiteral(" receives a one-time protected code and stores your session in the system keyring.");
}

QString keychainIssueMessage(const SavedSessionIssue& issue)
{
    if (issue.kind == SavedSessionIssue::Kind::accessDenied)
        return appName
            + QStringLiteral(" couldn't open your saved login because keyring access was denied. Click Try Again and "
                             "unlock the keyring when asked, or sign in again.");
    // Every kind other than a refusal ends here, so the status number is the only thing that tells
    // them apart.
    return appName + QStringLiteral(" couldn't open your saved login in the system keyring (error ")
        + QString::number(issue.status) + QStringLiteral("). Click Try Again, or sign in again.");
}

QString freePlanLine(BackendDeployment deployment)
{
    if (deployment == BackendDeployment::local)
        return QStringLiteral("Local backend: transcription by PocketSphinx on this computer, no word limit.");
    // The same constant backs UsageSummary::freeLimit(), which keeps this line and the usage
    // card's fallback in step.
    return QStringLiteral("Free plan: ") + UsageSummary::format(UsageSummary::defaultFreeLimit)
        + QStringLiteral(" words a month — no card required.");
}

QString retentionLine(BackendDeployment deployment)
{
    if (deployment == BackendDeployment::local)
        return QStringLiteral("Recordings stay on this computer; no copy is kept on a server.");
    return QStringLiteral("Recordings are kept for up to 30 days, then deleted automatically.");
}

} // namespace quorvik::SignInTexts
