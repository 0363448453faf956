#include "Vocabulary/VocabularyRemote.h"

#include "Vocabulary/VocabularyRows.h"

#include "Account/TokenSource.h"
#include "Backend/ErrorEnvelope.h"
#include "Backend/LogRedaction.h"
#include "Utilities/StrictJsonDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace quorvik {

namespace {
const QString selectAll = QStringLiteral("*");
const QString listOrder = QStringLiteral("is_favorite.desc,term.asc");
const QByteArray representation = QByteArrayLiteral("return=representation");

// Built outside the coroutines: g++ 12 cannot keep a braced list in a coroutine frame.
QList<std::pair<QString, QString>> noQuery()
{
    return {};
}

QList<std::pair<QString, QString>> filterQuery(const QUuid& id)
{
    return { VocabularyRemote::idFilter(id) };
}

QList<std::pair<QString, QString>> listQuery()
{
    return { { QStringLiteral("select"), selectAll }, { QStringLiteral("order"), listOrder } };
}
} // namespace

VocabularyRemote::VocabularyRemote(QUrl endpoint, QString apiKey, TokenSource& tokens, BackendHTTP& http)
    : m_endpoint(std::move(endpoint))
    , m_apiKey(std::move(apiKey))
    , m_tokens(tokens)
    , m_http(http)
{
}

std::pair<QString, QString> VocabularyRemote::idFilter(const QUuid& id)
{
    return { QStringLiteral("id"), QStringLiteral("eq.") + id.toString(QUuid::WithoutBraces).toLower() };
}

// --- Requests ---

QCoro::Task<VocabularyRemote::Result<HttpRequest>> VocabularyRemote::makeRequest(
    QByteArray method, QList<std::pair<QString, QString>> query)
{
    const std::optional<QString> token = co_await m_tokens.currentAccessToken();
    if (!token || token->isEmpty()) {
        m_log.error(QStringLiteral("No access token available"));
        co_return tl::unexpected(VocabularyError::notAuthenticated());
    }
    QUrl url = m_endpoint;
    if (!query.isEmpty()) {
        QUrlQuery items(url);
        for (const auto& [name, value] : query)
            items.addQueryItem(name, value);
        url.setQuery(items);
    }
    HttpRequest request = HttpRequest::make(std::move(method), url);
    request.withHeader("apikey", m_apiKey.toUtf8())
        .withBearerToken(*token)
        .withHeader("Content-Type", "application/json")
        .withTimeout(requestTimeout);
    co_return request;
}

QCoro::Task<VocabularyRemote::Result<QByteArray>> VocabularyRemote::send(
    HttpRequest request, int expectedStatus, HttpCancellation cancellation)
{
    const HttpResult result = co_await m_http.send(std::move(request), std::move(cancellation));
    if (!result) {
        m_log.error(QStringLiteral("Network error: %1"), Public(result.error().description));
        co_return tl::unexpected(VocabularyError::network(result.error().description));
    }
    const int status = result->status;
    if (status == expectedStatus || (status >= 200 && status <= 204))
        co_return result->body;
    co_return tl::unexpected(statusError(status, result->body));
}

VocabularyError VocabularyRemote::statusError(int status, const QByteArray& body) const
{
    const auto rejected = [&] {
        m_log.error(QStringLiteral("%1 rejected: %2"), status, Public(LogRedaction::bodySummary(body)));
        return VocabularyError::invalid(parseErrorMessage(body).value_or(QStringLiteral("bad request")));
    };
    switch (status) {
    case 400:
    case 422:
        return rejected();
    case 401:
        m_log.error(QStringLiteral("401 unauthorized"));
        return VocabularyError::unauthorized();
    case 403:
        m_log.error(QStringLiteral("403 forbidden \u2014 RLS refused the row"));
        return VocabularyError::of(VocabularyError::Kind::forbidden);
    case 404:
        m_log.error(QStringLiteral("404 \u2014 vocabulary_terms not reachable"));
        return VocabularyError::of(VocabularyError::Kind::missingTable);
    case 409:
        if (parseErrorCode(body) == QStringLiteral("23505")) {
            m_log.info(QStringLiteral("409 \u2014 term already exists"));
            return VocabularyError::of(VocabularyError::Kind::duplicate);
        }
        return rejected();
    default: {
        const QString text = ErrorEnvelope::bodyText(body);
        m_log.error(QStringLiteral("Unexpected status %1: %2"), status, Private(text));
        return VocabularyError::unexpectedStatus(status, text);
    }
    }
}

// --- Operations ---

QCoro::Task<VocabularyRemote::Result<QList<VocabularyTerm>>> VocabularyRemote::fetchAll(HttpCancellation cancellation)
{
    auto request = co_await makeRequest(QByteArray("GET"), listQuery());
    if (!request)
        co_return tl::unexpected(request.error());
    const auto body = co_await send(std::move(*request), 200, std::move(cancellation));
    if (!body)
        co_return tl::unexpected(body.error());
    co_return rows(*body);
}

QCoro::Task<VocabularyRemote::Result<VocabularyTerm>> VocabularyRemote::insert(
    QString term, std::optional<QString> replacement, QString userID, VocabularyTermSource source)
{
    auto request = co_await makeRequest(QByteArray("POST"), noQuery());
    if (!request)
        co_return tl::unexpected(request.error());
    QJsonObject payload;
    payload.insert(QStringLiteral("user_id"), userID);
    payload.insert(QStringLiteral("term"), term);
    if (replacement)
        payload.insert(QStringLiteral("replacement"), *replacement);
    payload.insert(QStringLiteral("is_favorite"), false);
    if (source == VocabularyTermSource::learned)
        payload.insert(QStringLiteral("source"), rawValue(source));
    request->withHeader("Prefer", representation).withJson(payload);

    const auto body = co_await send(std::move(*request), 201);
    if (!body)
        co_return tl::unexpected(body.error());
    auto decoded = rows(*body);
    if (!decoded)
        co_return tl::unexpected(decoded.error());
    if (decoded->isEmpty())
        co_return tl::unexpected(VocabularyError::decodingFailed(QStringLiteral("insert returned no row")));
    co_return decoded->first();
}

QCoro::Task<VocabularyRemote::Result<VocabularyTerm>> VocabularyRemote::update(QUuid id, std::optional<QString> term,
    std::optional<std::optional<QString>> replacement, std::optional<bool> isFavorite)
{
    auto request = co_await makeRequest(QByteArray("PATCH"), filterQuery(id));
    if (!request)
        co_return tl::unexpected(request.error());
    QJsonObject payload;
    if (term)
        payload.insert(QStringLiteral("term"), *term);
    if (replacement)
        payload.insert(
            QStringLiteral("replacement"), *replacement ? QJsonValue(**replacement) : QJsonValue(QJsonValue::Null));
    if (isFavorite)
        payload.insert(QStringLiteral("is_favorite"), *isFavorite);
    request->withHeader("Prefer", representation).withJson(payload);

    const auto body = co_await send(std::move(*request), 200);
    if (!body)
        co_return tl::unexpected(body.error());
    auto decoded = rows(*body);
    if (!decoded)
        co_return tl::unexpected(decoded.error());
    if (decoded->isEmpty())
        co_return tl::unexpected(VocabularyError::decodingFailed(QStringLiteral("update matched no row")));
    co_return decoded->first();
}

QCoro::Task<VocabularyRemote::Result<void>> VocabularyRemote::deleteTerm(QUuid id)
{
    auto request = co_await makeRequest(QByteArray("DELETE"), filterQuery(id));
    if (!request)
        co_return tl::unexpected(request.error());
    const auto body = co_await send(std::move(*request), 204);
    if (!body)
        co_return tl::unexpected(body.error());
    co_return Result<void> {};
}

// --- Bodies ---

VocabularyRemote::Result<QList<VocabularyTerm>> VocabularyRemote::rows(const QByteArray& body) const
{
    auto decoded = decodeRows(body, QDateTime::currentDateTimeUtc());
    if (decoded)
        return *decoded;
    const QString description = decoded.error().description();
    m_log.error(QStringLiteral("Decode failed: %1 body=%2"), Public(description),
        Private(ErrorEnvelope::bodyText(body).left(200)));
    return tl::unexpected(VocabularyError::decodingFailed(description));
}

tl::expected<QList<VocabularyTerm>, DecodingError> VocabularyRemote::decodeRows(
    const QByteArray& body, const QDateTime& now)
{
    return VocabularyRows::decode(body, now);
}

std::optional<QString> VocabularyRemote::parseErrorCode(const QByteArray& body)
{
    const auto object = StrictJson::parseObject(body);
    if (!object)
        return std::nullopt;
    const auto code = StrictJson::optionalString(*object, QStringLiteral("code"), {});
    return code ? *code : std::nullopt;
}

std::optional<QString> VocabularyRemote::parseErrorMessage(const QByteArray& body)
{
    // Only the table's JSON error shape carries a message. Anything else (a gateway's
    // HTML page, a proxy's text) is no message: shown whole, it would put markup and
    // kilobytes into a one-line status.
    const auto object = StrictJson::parseObject(body);
    if (!object)
        return std::nullopt;
    const auto message = StrictJson::optionalString(*object, QStringLiteral("message"), {});
    const auto details = StrictJson::optionalString(*object, QStringLiteral("details"), {});
    const auto error = StrictJson::optionalString(*object, QStringLiteral("error"), {});
    if (!message || !details || !error)
        return std::nullopt;
    if (*message)
        return ErrorEnvelope::bounded(**message);
    if (*error)
        return ErrorEnvelope::bounded(**error);
    if (*details)
        return ErrorEnvelope::bounded(**details);
    return std::nullopt;
}

} // namespace quorvik
