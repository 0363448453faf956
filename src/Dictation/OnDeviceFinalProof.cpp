/*
 * Judges a recogniser's final by its flags first, then by word count. accepts asks
 * lostRecognizedTail, which counts the words that tokens cuts from the final and from the
 * strongest partial. Only the counts are compared, so a final with different words but as many of
 * them passes.
 */
#include "Dictation/OnDeviceFinalProof.h"

#include <QTextBoundaryFinder>

namespace quorvik {

namespace {

// A user-perceived character is a word character when its first code point is a letter
// or a number.
bool isWordCharacter(QStringView cluster)
{
    if (cluster.isEmpty())
        return false;
    // Letters outside the basic plane take two UTF-16 units; they are joined first, since a lone
    // surrogate is no letter and would split the word.
    char32_t first = cluster.front().unicode();
    if (cluster.front().isHighSurrogate() && cluster.size() > 1 && cluster.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(cluster.front(), cluster.at(1));
    return QChar::isLetterOrNumber(first);
}

} // namespace

// "Don't stop" gives three words: don, t, stop.
QStringList OnDeviceFinalProof::tokens(const QString& text)
{
    const QString lowered = text.toLower();
    QStringList words;
    QString current;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(lowered).mid(start, end - start);
        if (isWordCharacter(cluster)) {
            current += cluster;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
        start = end;
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool OnDeviceFinalProof::lostRecognizedTail(const QString& finalText, const QString& strongestPartialText)
{
    const qsizetype partialWords = tokens(strongestPartialText).size();
    if (partialWords == 0)
        return false;
    // Partial "send it now" (3) against final "send it" (2) is a lost tail; 3 against 3 is not.
    return tokens(finalText).size() < partialWords;
}

bool OnDeviceFinalProof::accepts(const QString& text, bool receivedFinal, bool sawNonemptyPartial,
    bool recognitionFailed, bool captureFailed, const QString& strongestPartialText, bool finalArrivedBeforeStop)
{
    if (!receivedFinal || recognitionFailed || captureFailed || finalArrivedBeforeStop)
        return false;
    if (lostRecognizedTail(text, strongestPartialText))
        return false;
    // An empty final gets this far only when the strongest partial had no words.
    if (text.trimmed().isEmpty())
        return !sawNonemptyPartial;
    return true;
}

} // namespace quorvik
