#pragma once

#include <QString>

namespace quorvik::BluetoothMicrophoneCopy {

// The sentence the prompt shows for a device name.
inline QString message(const QString& name)
{
    return QStringLiteral("A new microphone ") + name + QStringLiteral(" is connected. Do you want to switch to it?");
}

} // namespace quorvik::BluetoothMicrophoneCopy
