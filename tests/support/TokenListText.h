#pragma once

#include "Integrity/StringInterner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Compact forms for token tables: "um so we went" for a token list, "0110" for flags.
namespace quorvik::test {

inline QStringList words(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

inline QList<bool> flags(const QString& digits)
{
    QList<bool> out;
    for (QChar c : digits)
        out.append(c == u'1');
    return out;
}

inline QString flagText(const QList<bool>& values)
{
    QString out;
    for (bool value : values)
        out.append(value ? u'1' : u'0');
    return out;
}

// The words of the text as ids of the string table, one each or as a set.
inline std::vector<int> wordIds(StringInterner& strings, const QString& text)
{
    return strings.intern(words(text));
}

inline QSet<int> wordIdSet(StringInterner& strings, const QString& text)
{
    const std::vector<int> ids = wordIds(strings, text);
    return { ids.begin(), ids.end() };
}

} // namespace quorvik::test
