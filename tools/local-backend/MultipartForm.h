#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

namespace quorvik::localbackend {

// The parts of a multipart/form-data body by name (the first of a name wins), read
// strictly: a body that does not follow its boundary is no form at all.
struct MultipartForm {
    struct Part {
        QByteArray contentType;
        QByteArray fileName;
        QByteArray data;
    };
    QHash<QByteArray, Part> parts;

    // `contentType` is the request's whole Content-Type, boundary included.
    static std::optional<MultipartForm> parse(const QByteArray& contentType, const QByteArray& body);
    std::optional<QByteArray> field(const QByteArray& name) const;
};

} // namespace quorvik::localbackend
