/*
 * Matches a two-member JSON object in one forward scan, without backtracking. text() drives a
 * Scanner over the frame: take() matches punctuation, string() unescapes keys and values, and the
 * first mismatch gives nothing. The Scanner holds bare pointers into the caller's view, so those
 * characters must stay alive during the call.
 */
#include "Live/LivePartialFrame.h"

#include "Utilities/HexDigit.h"

namespace quorvik::LivePartialFrame {

namespace {

class Scanner {
public:
    explicit Scanner(QStringView frame)
        : m_at(frame.begin())
        , m_end(frame.end())
    {
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == u' ' || *m_at == u'\t' || *m_at == u'\n' || *m_at == u'\r'))
            ++m_at;
    }
    // Skips whitespace first, even when the character then fails to match; the mismatched
    // character itself is not consumed.
    bool take(char16_t c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // A JSON string, unescaped; nothing for anything this reader leaves to the full decoding.
    std::optional<QString> string()
    {
        if (!take(u'"'))
            return std::nullopt;
        const QChar* begin = m_at;
        // Most texts hold no escape: one copy of the run between the quotes.
        while (m_at != m_end && *m_at != u'"' && *m_at != u'\\') {
            if (!plain(*m_at))
                return std::nullopt;
            ++m_at;
        }
        if (m_at == m_end)
            return std::nullopt;
        // The loop below does work only if a backslash stopped the scan above. Each pass either
        // returns or leaves m_at before m_end, which is what makes reading *m_at in the loop
        // condition valid.
        QString out(begin, m_at - begin);
        while (*m_at != u'"') {
            if (*m_at == u'\\') {
                if (!escape(out))
                    return std::nullopt;
                continue;
            }
            if (!plain(*m_at))
                return std::nullopt;
            out.append(*m_at);
            ++m_at;
            if (m_at == m_end)
                return std::nullopt;
        }
        ++m_at;
        return out;
    }

private:
    // Control characters must be escaped in JSON; surrogates are left to the full decoding.
    static bool plain(QChar c) { return c.unicode() >= 0x20 && !c.isSurrogate(); }

    // Appends one unescaped character and steps past its escape. It also fails when the input ends
    // right after it, since the closing quote is still due and string() reads *m_at next.
    bool escape(QString& out)
    {
        ++m_at; // the backslash
        if (m_at == m_end)
            return false;
        const char16_t c = m_at->unicode();
        ++m_at;
        switch (c) {
        case u'"':
        case u'\\':
        case u'/':
            out.append(QChar(c));
            break;
        case u'b':
            out.append(QChar(u'\b'));
            break;
        case u'f':
            out.append(QChar(u'\f'));
            break;
        case u'n':
            out.append(QChar(u'\n'));
            break;
        case u'r':
            out.append(QChar(u'\r'));
            break;
        case u't':
            out.append(QChar(u'\t'));
            break;
        case u'u': {
            if (m_end - m_at < 4)
                return false;
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigitValue(m_at[i]);
                if (digit < 0)
                    return false;
                // The digits 00e9 give 0, 0, 14 and then 14 * 16 + 9 = 233; four hex digits cannot
                // overflow 16 bits.
                unit = char16_t(unit * 16 + digit);
            }
            // An escaped NUL is turned down along with the surrogates.
            m_at += 4;
            // A pair, or half of one: the full decoding's business.
            if (unit == 0 || QChar::isSurrogate(unit))
                return false;
            out.append(QChar(unit));
            break;
        }
        default:
            return false;
        }
        return m_at != m_end;
    }

    const QChar* m_at;
    const QChar* m_end;
};

} // namespace

std::optional<QString> text(QStringView frame)
{
    Scanner scan(frame);
    if (!scan.take(u'{'))
        return std::nullopt;
    bool typed = false;
    std::optional<QString> text;
    // Two passes, each of which must fill a member not yet seen, so both are set when the loop
    // ends. With two "text" members the second finds text already filled and falls to the last
    // branch.
    for (int member = 0; member < 2; ++member) {
        if (member > 0 && !scan.take(u','))
            return std::nullopt;
        const std::optional<QString> key = scan.string();
        if (!key || !scan.take(u':'))
            return std::nullopt;
        std::optional<QString> value = scan.string();
        if (!value)
            return std::nullopt;
        // Keys are compared after unescaping, so a key written with escapes matches too.
        if (*key == QLatin1String("type") && !typed) {
            if (*value != QLatin1String("partial"))
                return std::nullopt;
            typed = true;
        } else if (*key == QLatin1String("text") && !text) {
            text = std::move(value);
        } else {
            return std::nullopt;
        }
    }
    if (!scan.take(u'}') || !scan.atEnd())
        return std::nullopt;
    return text;
}

} // namespace quorvik::LivePartialFrame
