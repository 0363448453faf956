#include "Integrity/TranscriptGateTokens.h"

#include "Integrity/StringInterner.h"
#include "Integrity/UnicodeScalars.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quorvik::TranscriptIntegrity {

namespace {

bool isWordScalar(char32_t c)
{
    return UnicodeScalars::isLetterMarkOrNumber(c);
}

bool isKeptSymbol(char32_t c)
{
    static constexpr std::u32string_view kKeptPunctuation = U"%‰‱@#&_-\\/";
    return UnicodeScalars::isSymbol(c) || kKeptPunctuation.find(c) != std::u32string_view::npos;
}

// What the scanner does with a scalar.
enum class ScalarClass : std::uint8_t { word, keptSymbol, separator };

ScalarClass classOfAny(char32_t c)
{
    return isWordScalar(c) ? ScalarClass::word : isKeptSymbol(c) ? ScalarClass::keptSymbol : ScalarClass::separator;
}

// ASCII, nearly every scalar of a transcript, from a table filled once by the same
// tests that decide every other scalar.
const std::array<ScalarClass, 128>& asciiClasses()
{
    static const std::array<ScalarClass, 128> table = [] {
        std::array<ScalarClass, 128> out {};
        for (char32_t k = 0; k < 128; ++k)
            out[k] = classOfAny(k);
        return out;
    }();
    return table;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// One token as the scanner meets it, with what lay before it.
struct ScannedToken {
    qsizetype unitStart = 0; // in code units of the scanned text
    qsizetype unitEnd = 0;
    qsizetype scalarStart = 0; // in scalars
    qsizetype scalarEnd = 0;
    bool whitespaceGap = false; // only whitespace, at least one scalar, since the token before
    bool startsLine = false; // only whitespace back to a line break or the start
};

// Walks the text's tokens in order without allocating: runs of word scalars, and each
// kept symbol alone. A lone surrogate is read as U+FFFD, as the text's conversion to
// scalars reads it (a symbol, so a token of its own).
template <typename Visit> void forEachToken(QStringView text, Visit&& visit)
{
    const std::array<ScalarClass, 128>& ascii = asciiClasses();
    const qsizetype size = text.size();
    // The scalar at i and how many units it takes.
    const auto scalarAt = [&](qsizetype i, qsizetype& units) -> char32_t {
        const QChar c = text[i];
        units = 1;
        if (!c.isSurrogate())
            return c.unicode();
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            units = 2;
            return QChar::surrogateToUcs4(c, text[i + 1]);
        }
        return QChar::ReplacementCharacter;
    };
    const auto classAt = [&](qsizetype i, qsizetype& units, char32_t& scalar) {
        const char16_t unit = text[i].unicode();
        if (unit < 128) {
            units = 1;
            scalar = unit;
            return ascii[unit];
        }
        scalar = scalarAt(i, units);
        return classOfAny(scalar);
    };

    qsizetype scalars = 0;
    bool first = true;
    bool separated = false; // a separator since the last token
    bool separatorsWhite = true; // and each of them whitespace
    bool lineStart = true;
    for (qsizetype i = 0; i < size;) {
        qsizetype units = 1;
        char32_t scalar = 0;
        const ScalarClass kind = classAt(i, units, scalar);
        if (kind == ScalarClass::separator) {
            const bool white = UnicodeScalars::isWhiteSpace(scalar);
            separated = true;
            separatorsWhite = separatorsWhite && white;
            if (scalar == U'\n')
                lineStart = true;
            else if (!white)
                lineStart = false;
            i += units;
            ++scalars;
            continue;
        }
        ScannedToken token;
        token.unitStart = i;
        token.scalarStart = scalars;
        token.whitespaceGap = !first && separated && separatorsWhite;
        token.startsLine = lineStart;
        i += units;
        ++scalars;
        if (kind == ScalarClass::word) {
            // A word runs up to the first scalar that is no word scalar.
            while (i < size && classAt(i, units, scalar) == ScalarClass::word) {
                i += units;
                ++scalars;
            }
        }
        token.unitEnd = i;
        token.scalarEnd = scalars;
        visit(token);
        first = false;
        separated = false;
        separatorsWhite = true;
        lineStart = false;
    }
}

qsizetype tokenCount(QStringView text)
{
    qsizetype count = 0;
    forEachToken(text, [&](const ScannedToken&) { ++count; });
    return count;
}

// The text a scan reads and the strings of its tokens. An ASCII text is read as it
// is and each token lower-cased on its own, which spares a copy of the whole text;
// any other text is normalised first. A transcript says the same few hundred words
// again and again, so each distinct token is built once and then shared.
class ScanSource {
public:
    explicit ScanSource(const QString& text)
        : m_lowerAscii(isAscii(text))
        , m_normalized(m_lowerAscii ? QString() : normalizedForScan(text))
        , m_text(m_lowerAscii ? QStringView(text) : QStringView(m_normalized))
        , m_strings(kDistinctTokens)
    {
    }

    QStringView text() const { return m_text; }

    QString token(const ScannedToken& token)
    {
        const QStringView units = m_text.sliced(token.unitStart, token.unitEnd - token.unitStart);
        if (!m_lowerAscii) {
            if (units.size() == 1 && units[0].isSurrogate())
                return internedString(QStringView(u"\uFFFD"));
            return internedString(units);
        }
        if (units.size() > kShortToken) {
            QString lower = units.toString();
            lowerAscii(lower.data(), lower.size());
            return internedString(lower);
        }
        QChar buffer[kShortToken];
        std::copy(units.begin(), units.end(), buffer);
        lowerAscii(buffer, units.size());
        return internedString(QStringView(buffer, units.size()));
    }

private:
    static constexpr qsizetype kShortToken = 48;
    static constexpr qsizetype kDistinctTokens = 256; // a start; the table grows

    static void lowerAscii(QChar* units, qsizetype size)
    {
        for (qsizetype k = 0; k < size; ++k)
            if (units[k] >= u'A' && units[k] <= u'Z')
                units[k] = QChar(units[k].unicode() + (u'a' - u'A'));
    }

    QString internedString(QStringView text) { return m_strings.string(m_strings.intern(text)); }

    bool m_lowerAscii;
    QString m_normalized;
    QStringView m_text;
    StringInterner m_strings;
};

// The tokens of a text, each with the flag flagOf gives it (from the token as met and
// its string), in lists sized once.
template <typename FlagOf> FlaggedTokens flaggedScan(const QString& text, FlagOf&& flagOf)
{
    ScanSource source(text);
    const qsizetype count = tokenCount(source.text());
    FlaggedTokens out;
    out.tokens.resize(count);
    out.flags.resize(count);
    QString* tokens = out.tokens.data();
    bool* flags = out.flags.data();
    qsizetype k = 0;
    forEachToken(source.text(), [&](const ScannedToken& token) {
        tokens[k] = source.token(token);
        flags[k] = flagOf(source.text(), token, tokens[k]);
        ++k;
    });
    return out;
}

// Splits "3pm" into ("3", "pm"). The suffix must be the token's last two characters
// and what is left all digits; digits never join a following letter into one
// character, so comparing the last two code units decides the same as comparing
// characters.
bool hasClockSuffixSplit(QStringView token)
{
    return token.size() >= 2 && isClockSuffix(token.right(2)) && isAllDigits(token.chopped(2));
}

std::optional<std::pair<QString, QString>> clockSuffixSplit(const QString& token)
{
    if (!hasClockSuffixSplit(token))
        return std::nullopt;
    return std::pair { token.left(token.size() - 2), token.right(2) };
}

} // namespace

const QHash<QString, QString>& numberWords()
{
    static const QHash<QString, QString> table = [] {
        static const char* const kWords[] = {
            "zero",
            "one",
            "two",
            "three",
            "four",
            "five",
            "six",
            "seven",
            "eight",
            "nine",
            "ten",
            "eleven",
            "twelve",
            "thirteen",
            "fourteen",
            "fifteen",
            "sixteen",
            "seventeen",
            "eighteen",
            "nineteen",
            "twenty",
        };
        static const char* const kTens[] = { "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety" };
        QHash<QString, QString> out;
        int value = 0;
        for (const char* word : kWords)
            out.insert(QString::fromLatin1(word), QString::number(value++));
        value = 30;
        for (const char* word : kTens) {
            out.insert(QString::fromLatin1(word), QString::number(value));
            value += 10;
        }
        return out;
    }();
    return table;
}

namespace {

// The value of a number word, or null. Most tokens of a transcript are looked at
// here, so the table is split by first letter and length: a token meets at most a
// few words of its own bucket and is never hashed.
const QString* numberWordValue(const QString& token)
{
    constexpr qsizetype kLengths = 16; // every number word is shorter
    using Bucket = std::vector<std::pair<QString, QString>>;
    static const std::vector<Bucket> buckets = [] {
        std::vector<Bucket> table(26 * kLengths);
        for (auto it = numberWords().cbegin(); it != numberWords().cend(); ++it) {
            const QString& word = it.key();
            Q_ASSERT(word.size() < kLengths && word.at(0) >= u'a' && word.at(0) <= u'z');
            table[(word.at(0).unicode() - u'a') * kLengths + word.size()].emplace_back(word, it.value());
        }
        return table;
    }();
    const qsizetype length = token.size();
    if (length == 0 || length >= kLengths)
        return nullptr;
    const char16_t initial = token.at(0).unicode(); // at(): no detach
    if (initial < u'a' || initial > u'z')
        return nullptr;
    for (const auto& [word, value] : buckets[(initial - u'a') * kLengths + length])
        if (word == token)
            return &value;
    return nullptr;
}

} // namespace

QString normalizedForScan(const QString& text)
{
    // ASCII text is already composed and lower-cases letter by letter; it is what
    // nearly every transcript is, and the general path costs far more.
    if (!isAscii(text))
        return text.normalized(QString::NormalizationForm_C).toLower();
    QString lower = text;
    for (QChar& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return lower;
}

TokenScan scanTokens(const QString& text)
{
    TokenScan scan;
    scan.scalars = normalizedForScan(text).toStdU32String();
    ScanSource source(text);
    scan.spans.reserve(tokenCount(source.text()));
    forEachToken(source.text(), [&](const ScannedToken& token) {
        scan.spans.append({ source.token(token), token.scalarStart, token.scalarEnd });
    });
    return scan;
}

QStringList tokens(const QString& text)
{
    return flaggedScan(text, [](QStringView, const ScannedToken&, const QString&) { return false; }).tokens;
}

FlaggedTokens tokensWithWhitespaceGaps(const QString& text)
{
    return flaggedScan(
        text, [](QStringView, const ScannedToken& token, const QString&) { return token.whitespaceGap; });
}

QList<bool> whitespaceGaps(const TokenScan& scan)
{
    QList<bool> gaps(scan.spans.size(), false); // the first token has no gap
    bool* out = gaps.data();
    const std::u32string_view scalars(scan.scalars);
    for (qsizetype k = 1; k < scan.spans.size(); ++k) {
        const qsizetype from = scan.spans[k - 1].end;
        const qsizetype to = scan.spans[k].start;
        out[k] = isWhitespaceOnly(scalars.substr(from, to - from));
    }
    return gaps;
}

bool isWhitespaceOnly(std::u32string_view scalars)
{
    if (scalars.empty())
        return false;
    for (char32_t c : scalars)
        if (!UnicodeScalars::isWhiteSpace(c))
            return false;
    return true;
}

bool isAllDigits(QStringView token)
{
    return !token.isEmpty() && UnicodeScalars::all(token, UnicodeScalars::isDecimalDigit);
}

FlaggedTokens canonicalWithFlags(QStringList tokens, QList<bool> flags)
{
    const qsizetype count = tokens.size();
    flags.resize(count); // a missing flag is false
    qsizetype splits = 0;
    for (const QString& token : std::as_const(tokens))
        splits += hasClockSuffixSplit(token) ? 1 : 0;
    // A clock split is the only rewrite that adds a token. Without one, the output is
    // written over the input, never ahead of the token being read; with one, into
    // lists sized for every split. Either way they are cut to what was written.
    FlaggedTokens out;
    QString* in = nullptr;
    const bool* inFlags = nullptr;
    if (splits == 0) {
        out.tokens = std::move(tokens);
        out.flags = std::move(flags);
        in = out.tokens.data();
        inFlags = out.flags.constData();
    } else {
        out.tokens.resize(count + splits);
        out.flags.resize(count + splits);
        in = tokens.data();
        inFlags = flags.constData();
    }
    QString* outTokens = out.tokens.data();
    bool* outFlags = out.flags.data();
    qsizetype written = 0;
    const auto write = [&](QString&& token, bool flag) {
        if (&outTokens[written] != &token)
            outTokens[written] = std::move(token);
        outFlags[written] = flag;
        ++written;
    };

    // Number words and clock suffixes are rewritten first; their output then joins a
    // spoken "p m" after digits into "pm". That join needs one token of look-ahead,
    // so an "a" or "p" that follows digits waits here for the token after it.
    std::optional<std::pair<QString, bool>> waiting;
    const auto push = [&](QString&& token, bool flag) {
        if (waiting) {
            if (isSingleLetter(token, u'm')) {
                write(QString(waiting->first + u'm'), waiting->second);
                waiting.reset();
                return;
            }
            write(std::move(waiting->first), waiting->second);
            waiting.reset();
        }
        if ((isSingleLetter(token, u'a') || isSingleLetter(token, u'p')) && written > 0
            && isAllDigits(outTokens[written - 1])) {
            waiting.emplace(std::move(token), flag);
            return;
        }
        write(std::move(token), flag);
    };

    for (qsizetype k = 0; k < count; ++k) {
        QString& token = in[k];
        const bool flag = inFlags[k];
        if (auto clock = clockSuffixSplit(token)) {
            push(std::move(clock->first), flag);
            push(std::move(clock->second), false);
            continue;
        }
        if (const QString* number = numberWordValue(token))
            push(QString(*number), flag);
        else
            push(std::move(token), flag);
    }
    if (waiting)
        write(std::move(waiting->first), waiting->second);
    out.tokens.resize(written);
    out.flags.resize(written);
    return out;
}

QStringList canonicalGateTokens(QStringList tokens)
{
    return canonicalWithFlags(std::move(tokens), QList<bool>()).tokens;
}

QStringList gateTokens(const QString& text)
{
    return canonicalGateTokens(tokens(text));
}

FlaggedTokens gateTokensWithListMarkers(const QString& text)
{
    // A list item's number: digits at the start of a line, then "." or ")", then
    // whitespace or the end. Both marks and every whitespace scalar are one code unit.
    const auto isListMarker = [](QStringView scanned, const ScannedToken& token, const QString& string) {
        if (!token.startsLine || !isAllDigits(string))
            return false;
        const qsizetype end = token.unitEnd;
        if (end >= scanned.size() || (scanned[end] != u'.' && scanned[end] != u')'))
            return false;
        return end + 1 == scanned.size() || UnicodeScalars::isWhiteSpace(scanned[end + 1].unicode());
    };
    FlaggedTokens scanned = flaggedScan(text, isListMarker);
    return canonicalWithFlags(std::move(scanned.tokens), std::move(scanned.flags));
}

} // namespace quorvik::TranscriptIntegrity
