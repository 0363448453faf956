/*
 * Writes ids in one text form and reads them back by checking each character before QUuid parses
 * the text.
 */
#include "Stores/StoredUUID.h"

namespace quorvik::StoredUUID {

QString text(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(QStringView text)
{
    // Tested before the loop, so that text[i] stays in range.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return std::nullopt;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                       || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                       || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return std::nullopt;
        }
    }
    // The shape is proven by now, so a null id can only come from the all-zero text and is
    // returned as a value.
    return QUuid::fromString(text);
}

} // namespace quorvik::StoredUUID
