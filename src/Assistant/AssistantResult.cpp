/*
 * Converts sources between objects and JSON, one at a time or as a list, and reads the text out of
 * a result. Both decodeList overloads end in the same loop, which calls fromJson for each element
 * and stops at the first error. The coding path grows on the way down, so an error names the
 * element and key that caused it.
 */
#include "Assistant/AssistantResult.h"

#include "Utilities/StrictJsonDecoding.h"
#include "Utilities/TextUnits.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quorvik {

QJsonObject AssistantSource::toJson() const
{
    // The fully encoded form is plain ASCII, so the strict parse in fromJson can read it back.
    return QJsonObject {
        { QStringLiteral("title"), title },
        { QStringLiteral("url"), url.toString(QUrl::FullyEncoded) },
    };
}

tl::expected<AssistantSource, DecodingError> AssistantSource::fromJson(const QJsonValue& value, const CodingPath& path)
{
    auto object = StrictJson::asObject(value, path);
    if (!object)
        return tl::unexpected(object.error());
    auto title = StrictJson::requiredString(*object, QStringLiteral("title"), path);
    if (!title)
        return tl::unexpected(title.error());
    auto urlText = StrictJson::requiredString(*object, QStringLiteral("url"), path);
    if (!urlText)
        return tl::unexpected(urlText.error());
    // A URL must have some text and no characters that a URL cannot hold.
    const QUrl url(*urlText, QUrl::StrictMode);
    if (urlText->isEmpty() || !url.isValid())
        return tl::unexpected(DecodingError::dataCorrupted(StrictJson::appending(path, QStringLiteral("url"))));
    // The title may be empty after trimming; that is not an error here, and the response parser
    // drops such sources later.
    return AssistantSource { TextUnits::trimWhitespaceAndNewlines(*title), url };
}

QByteArray AssistantSource::encodeList(const QList<AssistantSource>& sources)
{
    QJsonArray array;
    for (const AssistantSource& source : sources)
        array.append(source.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Text that is not JSON is reported as corrupted data, while valid JSON with another top level,
// such as an object, is a type mismatch. An empty array gives an empty list.
tl::expected<QList<AssistantSource>, DecodingError> AssistantSource::decodeList(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return tl::unexpected(DecodingError::dataCorrupted());
    if (!document.isArray())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Array"), {}));
    return decodeList(QJsonValue(document.array()));
}

tl::expected<QList<AssistantSource>, DecodingError> AssistantSource::decodeList(
    const QJsonValue& value, const CodingPath& path)
{
    // Null and absent are told apart from a wrong type, so this test must come before isArray,
    // which is false for them too.
    if (value.isNull() || value.isUndefined())
        return tl::unexpected(DecodingError::valueNotFound(QStringLiteral("Array"), path));
    if (!value.isArray())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Array"), path));
    const QJsonArray array = value.toArray();
    QList<AssistantSource> sources;
    sources.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        // Each element extends its own copy of the path, or indexes would pile up. A bad URL in
        // the third source of a response is reported at sources, 2, url.
        CodingPath elementPath = path;
        elementPath.append(i);
        auto source = fromJson(array.at(i), elementPath);
        if (!source)
            return tl::unexpected(source.error());
        sources.append(std::move(*source));
    }
    return sources;
}

// The variant has two alternatives, so when it is not an Answer the get for Action cannot throw.
// The reference points into this result and lives no longer than it does.
const QString& AssistantResult::text() const
{
    if (const Answer* a = asAnswer())
        return a->text;
    return std::get<Action>(m_value).text;
}

} // namespace quorvik
