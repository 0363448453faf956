#include "Backend/HttpMessage.h"

#include <QJsonDocument>

#include <algorithm>

namespace quorvik {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    remove(name);
    add(name, value);
}

void HttpHeaders::add(const QByteArray& name, const QByteArray& value)
{
    m_fields.append({ name, value });
}

void HttpHeaders::remove(const QByteArray& name)
{
    m_fields.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [&](const Field& f) { return sameName(f.first, name); });
}

QByteArray HttpHeaders::value(const QByteArray& name) const
{
    for (const Field& field : m_fields) {
        if (sameName(field.first, name))
            return field.second.isNull() ? QByteArray("") : field.second;
    }
    return {};
}

HttpRequest HttpRequest::make(QByteArray method, QUrl url)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    return request;
}

HttpRequest HttpRequest::post(QUrl url, QByteArray body, const QByteArray& contentType)
{
    HttpRequest request = make("POST", std::move(url));
    request.withBody(std::move(body), contentType);
    return request;
}

HttpRequest& HttpRequest::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.set(name, value);
    return *this;
}

HttpRequest& HttpRequest::withBearerToken(const QString& token)
{
    return withHeader("Authorization", "Bearer " + token.toUtf8());
}

HttpRequest& HttpRequest::withBody(QByteArray bytes, const QByteArray& contentType)
{
    body = std::move(bytes);
    if (!contentType.isEmpty())
        headers.set("Content-Type", contentType);
    return *this;
}

HttpRequest& HttpRequest::withJson(const QJsonObject& object)
{
    return withBody(QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

HttpRequest& HttpRequest::withJson(const QJsonArray& array)
{
    return withBody(QJsonDocument(array).toJson(QJsonDocument::Compact), "application/json");
}

HttpRequest& HttpRequest::withTimeout(std::chrono::milliseconds interval)
{
    timeout = interval;
    return *this;
}

HttpRequest& HttpRequest::withRedirectsFollowed(bool follow)
{
    followRedirects = follow;
    return *this;
}

bool HttpRequest::isCredentialHeader(const QByteArray& name)
{
    static const QByteArray names[] = { "authorization", "proxy-authorization", "apikey", "cookie" };
    return std::any_of(std::begin(names), std::end(names), [&](const QByteArray& n) { return sameName(n, name); });
}

bool HttpRequest::carriesCredentials() const
{
    const auto& fields = headers.fields();
    return std::any_of(
        fields.begin(), fields.end(), [](const HttpHeaders::Field& f) { return isCredentialHeader(f.first); });
}

} // namespace quorvik
