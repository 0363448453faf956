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

// The text a scan reads, and the ids of its tokens in the check's string table. An
// ASCII text is read as it is and each token lower-cased on its own, which spares a
// copy of the whole text; any other text is normalised first. A transcript says the
// same few hundred words again and again, so each distinct token's string is built
// once.
class ScanSource {
public:
    ScanSource(const QString& text, StringInterner& strings)
        : m_lowerAscii(isAscii(text))
        , m_normalized(m_lowerAscii ? QString() : normalizedForScan(text))
        , m_text(m_lowerAscii ? QStringView(text) : QStringView(m_normalized))
        , m_strings(strings)
    {
    }

    QStringView text() const { return m_text; }

    int token(const ScannedToken& token)
    {
        const QStringView units = m_text.sliced(token.unitStart, token.unitEnd - token.unitStart);
        if (!m_lowerAscii) {
            if (units.size() == 1 && units[0].isSurrogate())
                return m_strings.intern(QStringView(u"\uFFFD"));
            return m_strings.intern(units);
        }
        if (units.size() > kShortToken) {
            QString lower = units.toString();
            lowerAscii(lower.data(), lower.size());
            return m_strings.intern(QStringView(lower));
        }
        QChar buffer[kShortToken];
        std::copy(units.begin(), units.end(), buffer);
        lowerAscii(buffer, units.size());
        return m_strings.intern(QStringView(buffer, units.size()));
    }

private:
    static constexpr qsizetype kShortToken = 48;

    static void lowerAscii(QChar* units, qsizetype size)
    {
        for (qsizetype k = 0; k < size; ++k)
            if (units[k] >= u'A' && units[k] <= u'Z')
                units[k] = QChar(units[k].unicode() + (u'a' - u'A'));
    }

    bool m_lowerAscii;
    QString m_normalized;
    QStringView m_text;
    StringInterner& m_strings;
};

// The tokens of a text, each with the flag flagOf gives it (from the token as met and
// its id), in lists sized once.
template <typename FlagOf> FlaggedTokenIds flaggedScan(const QString& text, StringInterner& strings, FlagOf&& flagOf)
{
    ScanSource source(text, strings);
    const qsizetype count = tokenCount(source.text());
    FlaggedTokenIds out;
    out.ids.resize(static_cast<std::size_t>(count));
    out.flags.resize(count);
    int* ids = out.ids.data();
    bool* flags = out.flags.data();
    qsizetype k = 0;
    forEachToken(source.text(), [&](const ScannedToken& token) {
        ids[k] = source.token(token);
        flags[k] = flagOf(source.text(), token, ids[k]);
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
    StringInterner strings;
    ScanSource source(text, strings);
    scan.spans.reserve(tokenCount(source.text()));
    forEachToken(source.text(), [&](const ScannedToken& token) {
        scan.spans.append({ strings.string(source.token(token)), token.scalarStart, token.scalarEnd });
    });
    return scan;
}

std::vector<int> tokens(const QString& text, StringInterner& strings)
{
    return flaggedScan(text, strings, [](QStringView, const ScannedToken&, int) { return false; }).ids;
}

QStringList tokens(const QString& text)
{
    StringInterner strings;
    return strings.stringsOf(tokens(text, strings));
}

FlaggedTokenIds tokensWithWhitespaceGaps(const QString& text, StringInterner& strings)
{
    return flaggedScan(text, strings, [](QStringView, const ScannedToken& token, int) { return token.whitespaceGap; });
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

namespace {

// What the canonical pass does with one distinct token.
struct CanonicalForm {
    bool allDigits = false;
    bool joinsM = false; // "a" or "p": after digits, joins a following "m"
    bool isM = false;
    int number = -1; // a number word's digits
    int splitDigits = -1; // "3pm": the digits and the suffix
    int splitSuffix = -1;
};

// The forms of the tokens met, each decided once. Decisions add the rewritten forms
// to the string table, so the forms grow with it.
class CanonicalForms {
public:
    explicit CanonicalForms(StringInterner& strings)
        : m_strings(strings)
    {
    }

    CanonicalForm of(int id)
    {
        const auto index = static_cast<std::size_t>(id);
        if (index >= m_forms.size()) {
            m_forms.resize(static_cast<std::size_t>(m_strings.size()));
            m_known.resize(m_forms.size());
        }
        if (!m_known[index]) {
            m_forms[index] = decide(id);
            m_known[index] = true;
        }
        return m_forms[index];
    }

private:
    CanonicalForm decide(int id)
    {
        const QString token = m_strings.string(id); // a copy: interning may move the table's strings
        CanonicalForm form;
        form.allDigits = isAllDigits(token);
        form.joinsM = isSingleLetter(token, u'a') || isSingleLetter(token, u'p');
        form.isM = isSingleLetter(token, u'm');
        if (hasClockSuffixSplit(token)) {
            form.splitDigits = m_strings.intern(QStringView(token).chopped(2));
            form.splitSuffix = m_strings.intern(QStringView(token).right(2));
        } else if (const QString* number = numberWordValue(token)) {
            form.number = m_strings.intern(*number);
        }
        return form;
    }

    StringInterner& m_strings;
    std::vector<CanonicalForm> m_forms;
    std::vector<bool> m_known;
};

} // namespace

FlaggedTokenIds canonicalWithFlags(FlaggedTokenIds tokens, StringInterner& strings)
{
    const auto count = static_cast<qsizetype>(tokens.ids.size());
    tokens.flags.resize(count); // a missing flag is false
    CanonicalForms forms(strings);
    qsizetype splits = 0;
    for (int id : tokens.ids)
        splits += forms.of(id).splitDigits >= 0 ? 1 : 0;
    // A clock split is the only rewrite that adds a token. Without one, the output is
    // written over the input, never ahead of the token being read; with one, into
    // lists sized for every split. Either way they are cut to what was written.
    FlaggedTokenIds out;
    const int* in = nullptr;
    const bool* inFlags = nullptr;
    bool* outFlags = nullptr;
    if (splits == 0) {
        out = std::move(tokens);
        in = out.ids.data();
        outFlags = out.flags.data();
        inFlags = outFlags;
    } else {
        out.ids.resize(static_cast<std::size_t>(count + splits));
        out.flags.resize(count + splits);
        in = tokens.ids.data();
        inFlags = tokens.flags.constData();
        outFlags = out.flags.data();
    }
    int* outIds = out.ids.data();
    qsizetype written = 0;
    const auto write = [&](int id, bool flag) {
        outIds[written] = id;
        outFlags[written] = flag;
        ++written;
    };

    // Number words and clock suffixes are rewritten first; their output then joins a
    // spoken "p m" after digits into "pm". That join needs one token of look-ahead,
    // so an "a" or "p" that follows digits waits here for the token after it.
    std::optional<std::pair<int, bool>> waiting;
    const auto push = [&](int id, bool flag) {
        if (waiting) {
            if (forms.of(id).isM) {
                write(strings.intern(QString(strings.string(waiting->first) + u'm')), waiting->second);
                waiting.reset();
                return;
            }
            write(waiting->first, waiting->second);
            waiting.reset();
        }
        if (forms.of(id).joinsM && written > 0 && forms.of(outIds[written - 1]).allDigits) {
            waiting.emplace(id, flag);
            return;
        }
        write(id, flag);
    };

    for (qsizetype k = 0; k < count; ++k) {
        const int id = in[k];
        const bool flag = inFlags[k];
        const CanonicalForm form = forms.of(id);
        if (form.splitDigits >= 0) {
            push(form.splitDigits, flag);
            push(form.splitSuffix, false);
            continue;
        }
        push(form.number >= 0 ? form.number : id, flag);
    }
    if (waiting)
        write(waiting->first, waiting->second);
    out.ids.resize(static_cast<std::size_t>(written));
    out.flags.resize(written);
    return out;
}

FlaggedTokens canonicalWithFlags(const QStringList& tokens, const QList<bool>& flags)
{
    StringInterner strings;
    const FlaggedTokenIds out = canonicalWithFlags({ strings.intern(tokens), flags }, strings);
    return { strings.stringsOf(out.ids), out.flags };
}

std::vector<int> gateTokens(const QString& text, StringInterner& strings)
{
    return canonicalWithFlags({ tokens(text, strings), {} }, strings).ids;
}

QStringList gateTokens(const QString& text)
{
    StringInterner strings;
    return strings.stringsOf(gateTokens(text, strings));
}

FlaggedTokenIds gateTokensWithListMarkers(const QString& text, StringInterner& strings)
{
    // A list item's number: digits at the start of a line, then "." or ")", then
    // whitespace or the end. Both marks and every whitespace scalar are one code unit.
    const auto isListMarker = [&](QStringView scanned, const ScannedToken& token, int id) {
        if (!token.startsLine || !isAllDigits(strings.string(id)))
            return false;
        const qsizetype end = token.unitEnd;
        if (end >= scanned.size() || (scanned[end] != u'.' && scanned[end] != u')'))
            return false;
        return end + 1 == scanned.size() || UnicodeScalars::isWhiteSpace(scanned[end + 1].unicode());
    };
    return canonicalWithFlags(flaggedScan(text, strings, isListMarker), strings);
}

FlaggedTokens gateTokensWithListMarkers(const QString& text)
{
    StringInterner strings;
    const FlaggedTokenIds out = gateTokensWithListMarkers(text, strings);
    return { strings.stringsOf(out.ids), out.flags };
}

} // namespace quorvik::TranscriptIntegrity
