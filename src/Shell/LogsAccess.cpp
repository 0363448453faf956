/*
 * Decides access to the Logs page by hashing the signed-in address and looking the digest up in a
 * set. The set comes from a setting that parseHashes splits and filters.
 */
#include "Shell/LogsAccess.h"

#include "BuildSettings.h"
#include "Config/AppConstants.h"
#include "Utilities/TextUnits.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace quorvik::LogsAccess {

namespace {
const QSet<QString>& allowedEmailHashes()
{
    // Parsed on the first call and kept for the whole run, so a later change of the setting has no
    // effect until a restart.
    static const QSet<QString> hashes
        = parseHashes(AppConstants::setting("QUORVIK_LOGS_EMAIL_HASHES", build::kLogsEmailHashes));
    return hashes;
}
} // namespace

QString digest(const QString& email)
{
    // The stored digests must be made with the same trimming and lower-casing, or they will not
    // match.
    const QString normalised = TextUnits::trimWhitespaceAndNewlines(email).toLower();
    return QString::fromLatin1(QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QSet<QString> parseHashes(const QString& setting)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    // Uppercase hex fails this form and is dropped, since digest produces lowercase and the set
    // compares exactly.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> out;
    for (const QString& item : setting.split(separators, Qt::SkipEmptyParts))
        if (form.match(item).hasMatch())
            out.insert(item);
    return out;
}

bool isAllowed(const std::optional<QString>& email, const QSet<QString>& allowedHashes)
{
    if (!email)
        return false;
    return allowedHashes.contains(digest(*email));
}

bool isAllowed(const std::optional<QString>& email)
{
    return email && isAllowed(email, allowedEmailHashes());
}

} // namespace quorvik::LogsAccess
