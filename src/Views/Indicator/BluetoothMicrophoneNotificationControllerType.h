#pragma once

#include "Indicator/BluetoothMicrophoneNotificationController.h"

#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The Bluetooth microphone notice's controller, a type of src/Indicator, named for the
// QML of its panel (`required property BluetoothMicrophoneNotificationController`).
struct BluetoothMicrophoneNotificationControllerType {
    Q_GADGET
    QML_FOREIGN(quorvik::BluetoothMicrophoneNotificationController)
    QML_NAMED_ELEMENT(BluetoothMicrophoneNotificationController)
    QML_UNCREATABLE("made by the program")
};

} // namespace quorvik
