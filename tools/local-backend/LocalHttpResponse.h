#pragma once

#include "Backend/HttpMessage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

namespace quorvik::localbackend {

// One answer of the local backend.
struct LocalHttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    static LocalHttpResponse empty(int status);
    static LocalHttpResponse json(int status, const QJsonObject& object);
    static LocalHttpResponse json(int status, const QJsonArray& array);
    static LocalHttpResponse html(int status, const QByteArray& page);
    static LocalHttpResponse redirect(const QByteArray& location);
    // The functions' error shape: {"error": text}.
    static LocalHttpResponse error(int status, const QString& text);

    // The bytes on the wire, head and body.
    QByteArray serialized(bool closeAfter) const;
};

} // namespace quorvik::localbackend
