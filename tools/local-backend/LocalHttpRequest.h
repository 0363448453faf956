#pragma once

#include "Backend/HttpMessage.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace quorvik::localbackend {

class SpooledBody;

// One HTTP/1.1 request as a client sent it to the local backend.
struct LocalHttpRequest {
    QByteArray method;
    QString path; // percent-decoded
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
    // A large body, kept in a private file rather than in `body` (see LocalHttpServer::Admission).
    std::shared_ptr<SpooledBody> bodyFile;

    QByteArray header(const QByteArray& name) const { return headers.value(name); }
    // The bearer token of the Authorization header, or an empty string.
    QString bearerToken() const;
    // The media type of Content-Type, lower case and without its parameters.
    QByteArray mediaType() const;
    QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    bool wantsClose() const;
    bool isWebSocketUpgrade() const;
};

// The head of a request (request line and header fields), read strictly: a malformed
// line, a bare LF or a NUL is an error, not a guess.
struct LocalHttpHead {
    LocalHttpRequest request;
    qsizetype headLength = 0; // through the blank line
    qint64 contentLength = 0;

    enum class Failure { incomplete, malformed, tooLarge, chunked };
    static constexpr qsizetype maxHeadBytes = 16 * 1024;

    // The head at the start of `bytes`, or why there is none (yet).
    static std::optional<LocalHttpHead> parse(const QByteArray& bytes, Failure* failure);
};

} // namespace quorvik::localbackend
