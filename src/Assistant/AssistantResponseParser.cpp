/*
 * Decoding runs in two stages. readWire checks the JSON shape and stops at the first bad field
 * with the JSON reader's error; decode then judges the content and builds the result. The stage
 * that fails therefore decides which alternative of Failure the caller gets.
 */
#include "Assistant/AssistantResponseParser.h"

#include "Assistant/SafeWebURL.h"
#include "Utilities/StrictJsonDecoding.h"
#include "Utilities/TextUnits.h"

namespace quorvik::AssistantResponseParser {

namespace {

struct WireResponse {
    QString kind;
    QString text;
    QList<AssistantSource> sources;
    std::optional<QUrl> url;
};

tl::expected<WireResponse, DecodingError> readWire(const QByteArray& body)
{
    auto object = StrictJson::parseObject(body);
    if (!object)
        return tl::unexpected(object.error());
    WireResponse wire;
    auto kind = StrictJson::requiredString(*object, QStringLiteral("kind"), {});
    if (!kind)
        return tl::unexpected(kind.error());
    wire.kind = *kind;
    auto text = StrictJson::requiredString(*object, QStringLiteral("text"), {});
    if (!text)
        return tl::unexpected(text.error());
    wire.text = *text;
    const QJsonValue sources = object->value(QStringLiteral("sources"));
    // A missing or null list means no sources. decodeList reports both as errors, so they must be
    // kept away from it.
    if (!sources.isNull() && !sources.isUndefined()) {
        auto list = AssistantSource::decodeList(sources, { QStringLiteral("sources") });
        if (!list)
            return tl::unexpected(list.error());
        wire.sources = std::move(*list);
    }
    auto urlText = StrictJson::optionalString(*object, QStringLiteral("url"), {});
    if (!urlText)
        return tl::unexpected(urlText.error());
    // The outer result says whether reading worked, the inner optional whether a URL was sent. One
    // that is sent but malformed fails the body even for an answer, which never uses it.
    if (*urlText) {
        const QUrl url(**urlText, QUrl::StrictMode);
        if (urlText->value().isEmpty() || !url.isValid())
            return tl::unexpected(DecodingError::dataCorrupted({ QStringLiteral("url") }));
        wire.url = url;
    }
    return wire;
}

} // namespace

tl::expected<AssistantResult, Failure> decode(const QByteArray& body)
{
    auto wire = readWire(body);
    if (!wire)
        return tl::unexpected(Failure(wire.error()));
    // Before the kind: an empty text is an empty answer whatever the kind says.
    const QString text = TextUnits::trimWhitespaceAndNewlines(wire->text);
    if (text.isEmpty())
        return tl::unexpected(Failure(AssistantError::emptyResponse()));
    if (wire->kind == u"answer") {
        QList<AssistantSource> kept;
        // Unfit sources are dropped without an error: of three, one with an empty title, the other
        // two stay if their URLs pass. An answer left with no sources is still an answer.
        for (const AssistantSource& source : wire->sources)
            if (!source.title.isEmpty() && SafeWebURL::isValid(source.url))
                kept.append(source);
        return AssistantResult::answer(text, std::move(kept));
    }
    if (wire->kind == u"action") {
        if (!wire->url)
            return tl::unexpected(Failure(AssistantError::decodingFailed(QStringLiteral("Missing action URL"))));
        // Sources sent along with an action are discarded here.
        return AssistantResult::action(text, *wire->url);
    }
    return tl::unexpected(Failure(AssistantError::decodingFailed(QStringLiteral("Unknown response kind"))));
}

} // namespace quorvik::AssistantResponseParser
