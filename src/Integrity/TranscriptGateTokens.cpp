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

// Makes the token strings of one scan. A transcript says the same few hundred words
// again and again, so each distinct token is built once and then shared.
// (QString::fromUcs4 would also go through the general text codec for every token.)
class TokenStrings {
public:
    // units: the normalised text when each of its scalars is one code unit (it holds
    // no surrogates), so that a token is a view of it; empty otherwise.
    TokenStrings(qsizetype expected, QStringView units)
        : m_seen(expected)
        , m_units(units)
    {
    }

    QString make(const std::u32string& scalars, qsizetype start, qsizetype end)
    {
        if (!m_units.isEmpty())
            return m_seen.string(m_seen.intern(m_units.sliced(start, end - start)));
        char16_t units[kShortToken];
        qsizetype length = 0;
        for (qsizetype k = start; k < end; ++k) {
            const char32_t c = scalars[k];
            if (length + 2 > kShortToken)
                return build(scalars, start, end);
            if (QChar::requiresSurrogates(c)) {
                units[length++] = QChar::highSurrogate(c);
                units[length++] = QChar::lowSurrogate(c);
            } else {
                units[length++] = static_cast<char16_t>(c);
            }
        }
        return m_seen.string(m_seen.intern(QStringView(units, length)));
    }

private:
    static constexpr qsizetype kShortToken = 48;

    static QString build(const std::u32string& scalars, qsizetype start, qsizetype end)
    {
        return QString::fromUcs4(scalars.data() + start, end - start);
    }

    StringInterner m_seen;
    QStringView m_units;
};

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
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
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
    const QString normalized = normalizedForScan(text);
    scan.scalars = normalized.toStdU32String();
    const bool unitPerScalar
        = std::none_of(normalized.cbegin(), normalized.cend(), [](QChar c) { return c.isSurrogate(); });
    const std::u32string& scalars = scan.scalars;
    const qsizetype count = static_cast<qsizetype>(scalars.size());
    scan.spans.reserve(count / 4 + 1);
    TokenStrings strings(count / 8 + 16, unitPerScalar ? QStringView(normalized) : QStringView());
    const std::array<ScalarClass, 128>& ascii = asciiClasses();
    const auto classOf = [&](char32_t c) { return c < 128 ? ascii[c] : classOfAny(c); };
    for (qsizetype i = 0; i < count;) {
        const ScalarClass kind = classOf(scalars[i]);
        if (kind == ScalarClass::word) {
            // A word runs up to the first scalar that is no word scalar.
            const qsizetype start = i;
            do
                ++i;
            while (i < count && classOf(scalars[i]) == ScalarClass::word);
            scan.spans.append({ strings.make(scalars, start, i), start, i });
            continue;
        }
        if (kind == ScalarClass::keptSymbol)
            scan.spans.append({ strings.make(scalars, i, i + 1), i, i + 1 });
        ++i;
    }
    return scan;
}

QStringList tokens(const QString& text)
{
    QStringList out;
    TokenScan scan = scanTokens(text);
    out.reserve(scan.spans.size());
    for (TokenSpan& span : scan.spans)
        out.append(std::move(span.token));
    return out;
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

FlaggedTokens canonicalWithFlags(QStringList tokens, const QList<bool>& flags)
{
    // A clock split is the only rewrite that adds a token: the output is sized for
    // all of them up front and written in place, then cut to what was written.
    const qsizetype count = tokens.size();
    qsizetype capacity = count;
    for (const QString& token : std::as_const(tokens))
        capacity += hasClockSuffixSplit(token) ? 1 : 0;
    FlaggedTokens out;
    out.tokens.resize(capacity);
    out.flags.resize(capacity);
    QString* outTokens = out.tokens.data();
    bool* outFlags = out.flags.data();
    qsizetype written = 0;
    const auto write = [&](QString&& token, bool flag) {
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

    QString* in = tokens.data();
    for (qsizetype k = 0; k < count; ++k) {
        QString& token = in[k];
        const bool flag = flags.value(k, false);
        if (auto clock = clockSuffixSplit(token)) {
            push(std::move(clock->first), flag);
            push(std::move(clock->second), false);
            continue;
        }
        const QString* number = numberWordValue(token);
        push(number ? QString(*number) : std::move(token), flag);
    }
    if (waiting)
        write(std::move(waiting->first), waiting->second);
    out.tokens.resize(written);
    out.flags.resize(written);
    return out;
}

QStringList canonicalGateTokens(QStringList tokens)
{
    const QList<bool> flags(tokens.size(), false);
    return canonicalWithFlags(std::move(tokens), flags).tokens;
}

QStringList gateTokens(const QString& text)
{
    return canonicalGateTokens(tokens(text));
}

FlaggedTokens gateTokensWithListMarkers(const QString& text)
{
    TokenScan scan = scanTokens(text);
    const std::u32string& scalars = scan.scalars;
    const qsizetype count = static_cast<qsizetype>(scalars.size());

    const auto startsLine = [&](qsizetype start) {
        for (qsizetype k = start - 1; k >= 0; --k) {
            if (scalars[k] == U'\n')
                return true;
            if (!UnicodeScalars::isWhiteSpace(scalars[k]))
                return false;
        }
        return true;
    };
    const auto isListMarker = [&](const TokenSpan& span) {
        if (!isAllDigits(span.token) || !startsLine(span.start))
            return false;
        if (span.end >= count || (scalars[span.end] != U'.' && scalars[span.end] != U')'))
            return false;
        return span.end + 1 == count || UnicodeScalars::isWhiteSpace(scalars[span.end + 1]);
    };

    const qsizetype spanCount = scan.spans.size();
    QStringList scanned(spanCount);
    QList<bool> markers(spanCount);
    QString* tokenOut = scanned.data();
    bool* markerOut = markers.data();
    for (qsizetype k = 0; k < spanCount; ++k) {
        TokenSpan& span = scan.spans[k];
        markerOut[k] = isListMarker(span);
        tokenOut[k] = std::move(span.token);
    }
    return canonicalWithFlags(std::move(scanned), markers);
}

} // namespace quorvik::TranscriptIntegrity
