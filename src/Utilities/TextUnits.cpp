/*
 * Splits, counts, cuts and trims text by what a reader sees as characters rather than by UTF-16
 * units. The grapheme functions each walk a boundary finder from position 0 until it returns -1,
 * so empty text gives no graphemes. The two trimming functions share one template and differ only
 * in the predicate they hand it. No state is kept between calls.
 */
#include "Utilities/TextUnits.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace quorvik::TextUnits {

QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > last)
            ++count;
        last = finder.position();
    }
    return count;
}

QString firstGrapheme(const QString& text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // Falls back to the whole text if the finder reports no boundary past 0, so non-empty text
    // always gives a non-empty result.
    return text.left(end > 0 ? end : text.size());
}

QString afterFirstGrapheme(const QString& text)
{
    return text.mid(firstGrapheme(text).size());
}

QString leftGraphemes(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    // Testing `seen` first stops the finder from moving past the last wanted boundary. For "e",
    // U+0301, "x" and a count of 1, the first boundary is 2, so both units of the accented letter
    // are kept. A count beyond the end returns the whole text.
    while (seen < count && finder.toNextBoundary() != -1) {
        if (finder.position() > position)
            ++seen;
        position = finder.position();
    }
    return text.left(position);
}

bool startsUppercase(const QString& grapheme)
{
    if (grapheme.isEmpty())
        return false;
    // Decoding to UTF-32 first joins a surrogate pair into one code point; a lone UTF-16 half
    // would have no case.
    const char32_t first = grapheme.toUcs4().value(0);
    return u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_UPPERCASE);
}

namespace {
template <typename Pred> QString trimBy(const QString& text, Pred isTrimmed)
{
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && isTrimmed(scalars[begin]))
        ++begin;
    // Text made only of trimmed characters leaves `begin` equal to `end`, so this loop doesn't run
    // and the result is empty.
    while (end > begin && isTrimmed(scalars[end - 1]))
        --end;
    if (begin == 0 && end == scalars.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + begin, end - begin);
}
} // namespace

QString trimSpacesAndTabs(const QString& text)
{
    return trimBy(text, [](uint c) { return c == 0x09 || QChar::category(c) == QChar::Separator_Space; });
}

QString trimWhitespaceAndNewlines(const QString& text)
{
    return trimBy(text, [](uint c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); });
}

} // namespace quorvik::TextUnits
