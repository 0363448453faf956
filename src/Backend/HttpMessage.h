#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <initializer_list>
#include <utility>

namespace quorvik {

// Header fields in the order they were set. Names compare without regard to case,
// as HTTP wants; the names themselves are kept as written.
class HttpHeaders {
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // Replaces every field of that name with one field at the end.
    void set(const QByteArray& name, const QByteArray& value);
    void add(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);

    bool contains(const QByteArray& name) const;
    // The first value of that name, or a null byte array when there is none.
    QByteArray value(const QByteArray& name) const;

    const QList<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    qsizetype size() const { return m_fields.size(); }

    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Field> m_fields;
};

// One request to the backend. `timeout` is the longest wait for the next sign of
// life (connection, bytes sent or received); it starts over with each one. The
// limit on a whole transfer belongs to the BackendHTTP that sends it.
struct HttpRequest {
    static constexpr std::chrono::milliseconds defaultTimeout { 60'000 };

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds timeout = defaultTimeout; // zero: no limit

    // Off by default: a 3xx goes back to the caller. When on, a request that carries
    // credentials still never follows a redirect to another host.
    bool followRedirects = false;

    static HttpRequest make(QByteArray method, QUrl url);
    static HttpRequest get(QUrl url) { return make("GET", std::move(url)); }
    static HttpRequest post(QUrl url, QByteArray body, const QByteArray& contentType);

    HttpRequest& withHeader(const QByteArray& name, const QByteArray& value);
    // "Authorization: Bearer <token>".
    HttpRequest& withBearerToken(const QString& token);
    // The body and, unless `contentType` is empty, its Content-Type.
    HttpRequest& withBody(QByteArray bytes, const QByteArray& contentType);
    // A compact JSON body with "Content-Type: application/json".
    HttpRequest& withJson(const QJsonObject& object);
    HttpRequest& withJson(const QJsonArray& array);
    HttpRequest& withTimeout(std::chrono::milliseconds interval);
    HttpRequest& withRedirectsFollowed(bool follow = true);

    // Whether a header carries a secret (Authorization, apikey, Cookie, ...).
    bool carriesCredentials() const;
    static bool isCredentialHeader(const QByteArray& name);
};

// An HTTP answer, whatever its status.
struct HttpAnswer {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The address that gave this answer (the last one when redirects were followed).
    QUrl url;

    bool isSuccess() const { return status >= 200 && status < 300; }
    bool isRedirect() const { return status >= 300 && status < 400; }
    QByteArray header(const QByteArray& name) const { return headers.value(name); }
};

} // namespace quorvik
