#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvik {

// What the log may use of an object store's XML error answer: the text of its first
// <Code> and <Message> elements (the message cut to 300 characters). Nothing is
// parsed beyond finding the two tags.
struct S3ErrorBody {
    std::optional<QString> code;
    std::optional<QString> message;

    static S3ErrorBody fromXml(const QByteArray& body);
    static std::optional<QString> element(const QString& name, const QString& text);
};

} // namespace quorvik
