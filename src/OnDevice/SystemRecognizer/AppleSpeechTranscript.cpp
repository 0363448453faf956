/*
 * Joins and tidies recognised text by grapheme cluster, so that a base character and its combining
 * marks are judged and copied as one. Both operations rest on the same white-space test; joining
 * applies it only to the two clusters at the seam, while normalising walks the whole text.
 */
#include "OnDevice/SystemRecognizer/AppleSpeechTranscript.h"

#include <QTextBoundaryFinder>

namespace quorvik {

namespace {

char32_t firstCodePoint(QStringView cluster)
{
    if (cluster.isEmpty())
        return 0;
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so the pair is
    // combined first; a lone surrogate falls through and is returned as its own value.
    if (cluster.front().isHighSurrogate() && cluster.size() > 1 && cluster.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(cluster.front(), cluster.at(1));
    return cluster.front().unicode();
}

// QChar::isSpace is Unicode's White_Space: the separators plus tab, line feed,
// vertical tab, form feed, carriage return and NEL.
bool isWhiteSpace(QStringView cluster)
{
    return !cluster.isEmpty() && QChar::isSpace(firstCodePoint(cluster));
}

QStringView lastCluster(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype end = finder.position();
    const qsizetype start = finder.toPreviousBoundary();
    if (start < 0)
        return {};
    // A view into the caller's string, valid only as long as that string is.
    return QStringView(text).mid(start, end - start);
}

QStringView firstCluster(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    if (end < 0)
        return {};
    return QStringView(text).left(end);
}

} // namespace

QString AppleSpeechTranscript::join(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // White space at the seam is kept as it is, not reduced: "one\n" and "two" give "one\ntwo",
    // while "one" and "two" give "one two".
    if (isWhiteSpace(lastCluster(a)) || isWhiteSpace(firstCluster(b)))
        return a + b;
    return a + QLatin1Char(' ') + b;
}

QString AppleSpeechTranscript::normalized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        start = end;
        if (isWhiteSpace(cluster)) {
            // Only noted here and written when a further word arrives, so " a \n b " gives "a b":
            // the first run finds the result empty, and the last has no word after it.
            pendingSpace = true;
            continue;
        }
        // A run between words becomes one space; one at either end disappears.
        if (pendingSpace && !result.isEmpty())
            result += QLatin1Char(' ');
        pendingSpace = false;
        result += cluster;
    }
    return result;
}

} // namespace quorvik
