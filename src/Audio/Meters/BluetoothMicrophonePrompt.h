#pragma once

#include "Audio/Meters/BluetoothMicrophoneChoice.h"

#include <QString>

#include <optional>

namespace quorvik {

// One offer to switch to a Bluetooth microphone that has just connected, with the
// microphone capture would have used at that moment (none: the system default).
struct BluetoothMicrophonePrompt {
    QString newUniqueID;
    QString newName;
    std::optional<QString> currentUniqueID;
    std::optional<QString> currentName;

    bool operator==(const BluetoothMicrophonePrompt&) const = default;

    const QString& id() const { return newUniqueID; }
    // The device to select for an answer; the empty id stands for the system default.
    QString uniqueID(BluetoothMicrophoneChoice choice) const
    {
        if (choice == BluetoothMicrophoneChoice::switchToNew)
            return newUniqueID;
        return currentUniqueID.value_or(QString());
    }
};

} // namespace quorvik
