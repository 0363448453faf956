#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvik {

// The first usable one of several candidates, in the order given.
namespace FirstNonEmpty {

// The first text that is present and not blank, trimmed.
std::optional<QString> text(const QList<std::optional<QString>>& candidates);
// The first buffer holding at least one byte, unchanged.
std::optional<QByteArray> data(const QList<std::optional<QByteArray>>& candidates);

} // namespace FirstNonEmpty

} // namespace quorvik
