#pragma once

#include <QObject>
#include <QString>

namespace quorvik {

// The enumeration lives in a gadget so that its names reach QML and log lines.
class PermissionStatusValues {
    Q_GADGET
public:
    enum class Value { unknown, granted, denied };
    Q_ENUM(Value)
};

// Where a permission the program needs stands.
using PermissionStatus = PermissionStatusValues::Value;

// "unknown", "granted" or "denied".
QString permissionStatusName(PermissionStatus status);

} // namespace quorvik
