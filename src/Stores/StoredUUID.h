#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace quorvik {

// Ids as the stores write them: the 36-character form with upper-case hex digits.
namespace StoredUUID {

QString text(const QUuid& id);
// Exactly 8-4-4-4-12 hex digits of either case, nothing around them (no braces).
std::optional<QUuid> parse(QStringView text);

} // namespace StoredUUID
} // namespace quorvik
