/*
 * Reads the diagnostic fields of an answer without ever failing. A body is parsed to an object,
 * then each field is read leniently and its strings pass the token check. A bad trace id is
 * dropped, whereas a bad code is replaced by a marker, so the log still shows that a code was
 * sent.
 */
#include "Transcription/CleanupServerTrace.h"

#include "Utilities/JsonDecoding.h"
#include "Utilities/StrictJsonDecoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quorvik {

namespace {

std::optional<QString> tokenOrNothing(const QJsonObject& object, const QString& key, QStringView punctuation)
{
    auto value = decodeLenientString(object, key);
    // The caller passes the allowed punctuation because trace ids accept less of it than codes do.
    if (value && !CleanupServerTrace::isToken(*value, punctuation))
        return std::nullopt;
    return value;
}

// A code the server sent: absent stays absent, a token stays, anything else is "other".
std::optional<QString> codeRead(const QJsonObject& object, const QString& key)
{
    auto value = decodeLenientString(object, key);
    if (value && !CleanupServerTrace::isToken(*value, u"_.:-"))
        return QStringLiteral("other");
    return value;
}

} // namespace

bool CleanupServerTrace::isToken(const QString& text, QStringView punctuation)
{
    // Counted in code points, so a character stored as a surrogate pair takes one of the 64
    // places, not two.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty() || scalars.size() > 64)
        return false;
    for (const uint c : scalars) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The ASCII test must come before the narrowing to 16 bits: U+1002D would otherwise be cut
        // to U+002D and pass as "-".
        if (!alnum && !(c < 0x80 && punctuation.contains(QChar(char16_t(c)))))
            return false;
    }
    return true;
}

std::optional<QString> CleanupServerTrace::readTraceId(const QJsonObject& object)
{
    if (auto id = tokenOrNothing(object, QStringLiteral("traceId"), u"-"))
        return id;
    return tokenOrNothing(object, QStringLiteral("trace_id"), u"-");
}

std::optional<std::int64_t> CleanupServerTrace::lenientInteger(const QJsonObject& object, const QString& key)
{
    // A decoding error becomes nothing, the same as an absent value.
    auto value = StrictJson::optionalInt64(object, key, {});
    return value ? *value : std::nullopt;
}

CleanupServerTrace CleanupServerTrace::decode(const QJsonObject& object)
{
    CleanupServerTrace trace;
    trace.timeToTextMs = lenientInteger(object, QStringLiteral("timeToTextMs"));
    trace.traceId = readTraceId(object);
    trace.fallbackReason = codeRead(object, QStringLiteral("fallback_reason"));
    trace.failure = codeRead(object, QStringLiteral("cleanup_failure"));
    // Falls back only when the first code is absent or not a string; a malformed string has
    // already become "other" and is kept.
    if (!trace.failure)
        trace.failure = codeRead(object, QStringLiteral("integrity_failure"));
    trace.integrityVerified = decodeLenientBool(object, QStringLiteral("integrity_verified"));
    trace.noContent = decodeLenientBool(object, QStringLiteral("no_content"));
    return trace;
}

CleanupServerTrace CleanupServerTrace::parse(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return decode(document.object());
}

} // namespace quorvik
