#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace quorvik::test
