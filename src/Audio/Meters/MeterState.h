#pragma once

#include <QObject>

namespace quorvik {

// The enumeration lives in a gadget so that its names reach QML and log lines.
class MeterStateValues {
    Q_GADGET
public:
    enum class Value { idle, metering, denied };
    Q_ENUM(Value)
};

// What the onboarding microphone meter is doing. A capture that fails brings the
// meter back to idle: there is no error state.
using MeterState = MeterStateValues::Value;

} // namespace quorvik
