#include "Account/PostgrestTimestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quorvik::PostgrestTimestamp {

namespace {

// Date, "T", time, an optional fraction of up to three digits, then "Z" or ±hh:mm.
// Milliseconds are what a QDateTime holds; longer fractions are cut off by parse().
std::optional<QDateTime> parseForm(const QString& text, bool withFraction)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})()(Z|([+-])(\d{2}):(\d{2}))$)"));
    static const QRegularExpression fractional(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{1,3})(Z|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch m = (withFraction ? fractional : plain).match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto n = [&](int group) { return m.captured(group).toInt(); };

    const QDate date(n(1), n(2), n(3));
    if (!date.isValid() || n(4) > 23 || n(5) > 59 || n(6) > 59)
        return std::nullopt;
    int millis = 0;
    if (withFraction) {
        QString digits = m.captured(7);
        digits = digits.leftJustified(3, QLatin1Char('0'));
        millis = digits.toInt();
    }
    int offsetSeconds = 0;
    if (m.captured(8) != QLatin1String("Z")) {
        if (n(10) > 23 || n(11) > 59)
            return std::nullopt;
        offsetSeconds = (n(10) * 3600 + n(11) * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // Read as UTC, then moved by the offset: a time zone of offsets beyond ±14:00 is
    // invalid and would quietly count as UTC.
    const QDateTime asUTC(date, QTime(n(4), n(5), n(6), millis), QTimeZone::utc());
    return asUTC.addSecs(-offsetSeconds);
}

} // namespace

std::optional<QDateTime> parse(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    if (auto date = parseForm(*text, true))
        return date;
    if (auto date = parseForm(*text, false))
        return date;
    // A fraction the fractional form does not read: drop it and keep the whole second.
    const qsizetype dot = text->indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    qsizetype designator = -1;
    for (qsizetype i = dot; i < text->size(); ++i) {
        const QChar c = text->at(i);
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('Z')) {
            designator = i;
            break;
        }
    }
    if (designator < 0)
        return std::nullopt;
    QString shortened = *text;
    shortened.remove(dot, designator - dot);
    return parseForm(shortened, false);
}

} // namespace quorvik::PostgrestTimestamp
