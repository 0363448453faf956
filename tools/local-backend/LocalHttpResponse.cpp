/*
 * Builds responses and turns them into wire bytes. Each factory starts from empty(), directly or
 * through another factory, and adds its headers and body. The length is derived only when
 * serialized() runs, so callers may still change headers or body after a factory returns, as the
 * server does to add Retry-After.
 */
#include "LocalHttpResponse.h"

#include <QJsonDocument>

namespace quorvik::localbackend {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    // A code without an entry still gets a well-formed status line, such as "418 Status"; clients
    // go by the number.
    default:
        return "Status";
    }
}

} // namespace

LocalHttpResponse LocalHttpResponse::empty(int status)
{
    LocalHttpResponse response;
    response.status = status;
    return response;
}

LocalHttpResponse LocalHttpResponse::json(int status, const QJsonObject& object)
{
    LocalHttpResponse response = empty(status);
    response.headers.set("Content-Type", "application/json");
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

LocalHttpResponse LocalHttpResponse::json(int status, const QJsonArray& array)
{
    LocalHttpResponse response = empty(status);
    response.headers.set("Content-Type", "application/json");
    response.body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return response;
}

LocalHttpResponse LocalHttpResponse::html(int status, const QByteArray& page)
{
    LocalHttpResponse response = empty(status);
    response.headers.set("Content-Type", "text/html; charset=utf-8");
    // The page is ours alone: no framing, no scripts, no outside resources.
    response.headers.set(
        "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    // default-src does not cover who may frame the page, so this header is what forbids framing.
    response.headers.set("X-Frame-Options", "DENY");
    response.headers.set("Cache-Control", "no-store");
    response.body = page;
    return response;
}

LocalHttpResponse LocalHttpResponse::redirect(const QByteArray& location)
{
    // 303 makes the client fetch `location` with GET even after a POST, so reloading the target
    // does not send the form again.
    LocalHttpResponse response = empty(303);
    response.headers.set("Location", location);
    response.headers.set("Cache-Control", "no-store");
    return response;
}

LocalHttpResponse LocalHttpResponse::error(int status, const QString& text)
{
    return json(status, QJsonObject { { QStringLiteral("error"), text } });
}

// `closeAfter` only words the Connection header; the caller must close the socket itself, as
// finish() does in the server.
QByteArray LocalHttpResponse::serialized(bool closeAfter) const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers.fields())
        out += name + ": " + value + "\r\n";
    // Counts bytes, not characters, and is sent even for an empty body, so a client on a kept
    // connection knows where the next answer starts. Length and Connection are written here, so
    // `headers` should not hold them: they would appear twice.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += body;
    return out;
}

} // namespace quorvik::localbackend
