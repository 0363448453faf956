#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace quorvik {

// application/x-www-form-urlencoded bodies. Every byte outside the unreserved set
// (letters, digits, "-", ".", "_", "~") is percent-encoded, "+" included: a form
// decoder reads a literal "+" as a space, which would corrupt a code or a token.
namespace FormEncoding {

using Field = std::pair<QString, QString>;

// "name=value&name=value" in the order given.
QByteArray encode(const QList<Field>& fields);
// One name or value, as UTF-8, percent-encoded.
QByteArray encodeComponent(const QString& text);

} // namespace FormEncoding
} // namespace quorvik
