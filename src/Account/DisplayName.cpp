#include "Account/DisplayName.h"

#include "Utilities/TextUnits.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvik::DisplayName {

namespace {

using namespace TextUnits;

QString localPart(const QString& email)
{
    const QStringList pieces = email.split(u'@', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

QStringList nameSegments(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

QString upperFirst(const QString& text)
{
    return firstGrapheme(text).toUpper();
}

// The index (in graphemes, from 1) of the first uppercase character after the first.
qsizetype firstInnerCapital(const QStringList& characters)
{
    for (qsizetype i = 1; i < characters.size(); ++i)
        if (startsUppercase(characters[i]))
            return i;
    return -1;
}

QString firstNameSegment(const QString& local)
{
    const QStringList pieces = nameSegments(local);
    if (pieces.size() >= 2)
        return pieces.first();
    static const QRegularExpression trailingDigits(
        QStringLiteral("\\d+$"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = local;
    text.remove(trailingDigits);
    if (text.isEmpty())
        text = local;
    const QStringList characters = graphemes(text);
    const qsizetype capital = firstInnerCapital(characters);
    if (capital > 0)
        return characters.mid(0, capital).join(QString());
    if (characters.size() > 12)
        return characters.mid(0, 10).join(QString());
    return text;
}

QString capitalised(const QString& text)
{
    return upperFirst(text) + afterFirstGrapheme(text);
}

} // namespace

QString initials(const std::optional<AuthUser>& user)
{
    if (!user)
        return QStringLiteral("?");
    QString letters;
    for (const auto& name : { user->firstName, user->lastName }) {
        if (!name)
            continue;
        const QString trimmed = trimSpacesAndTabs(*name);
        if (!trimmed.isEmpty())
            letters += firstGrapheme(trimmed);
    }
    if (!letters.isEmpty())
        return letters.toUpper();
    return initialsFromEmail(user->email);
}

QString initialsFromEmail(const std::optional<QString>& email)
{
    if (!email || email->isEmpty())
        return QStringLiteral("?");
    const QString local = localPart(*email);
    if (local.isEmpty())
        return QStringLiteral("?");
    const QStringList pieces = nameSegments(local);
    if (pieces.size() >= 2)
        return upperFirst(pieces[0]) + upperFirst(pieces[1]);
    const QStringList characters = graphemes(local);
    const qsizetype capital = firstInnerCapital(characters);
    if (capital > 0)
        return upperFirst(local) + characters[capital].toUpper();
    return upperFirst(local);
}

QString greeting(const std::optional<AuthUser>& user)
{
    const QString first = user && user->firstName ? trimSpacesAndTabs(*user->firstName) : QString();
    if (!first.isEmpty())
        return capitalised(first);
    return fromEmail(user ? std::optional<QString>(user->email) : std::nullopt);
}

QString fromEmail(const std::optional<QString>& email)
{
    if (!email || email->isEmpty())
        return QStringLiteral("there");
    const QString local = localPart(*email);
    if (local.isEmpty())
        return QStringLiteral("there");
    const QString segment = firstNameSegment(local);
    if (segment.isEmpty())
        return QStringLiteral("there");
    return capitalised(segment);
}

} // namespace quorvik::DisplayName
