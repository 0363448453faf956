#pragma once

namespace quorvik {

// The user's answer to the offer to switch to a newly connected Bluetooth microphone.
enum class BluetoothMicrophoneChoice { keepCurrent, switchToNew };

} // namespace quorvik
