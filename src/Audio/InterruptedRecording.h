#pragma once

#include "Audio/MicCaptureError.h"

#include <QByteArray>

namespace quorvik {

// What a recording held when the microphone failed in the middle of it (a Bluetooth
// headset dropping out, a failure during the stop's tail): a complete .m4a file of
// everything captured before the failure, so that the owner can keep it (as a
// pending item) instead of losing what was said. Always partial.
struct InterruptedRecording {
    QByteArray audio; // a whole MPEG-4 audio file, AAC 16 kHz mono
    qint64 durationMs = 0; // of the audio in the file
    MicCaptureError failure; // what cut the recording short
};

} // namespace quorvik
