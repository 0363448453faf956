#pragma once

#include <QString>

namespace quorvik {

// What can go wrong with a microphone capture: a failed configuration, or trouble
// while a capture runs (reported at most once per capture).
struct MicCaptureError {
    enum class Kind {
        runtimeFailure, // payload: detail
        deviceDisconnected, // payload: device name
        sampleDeliveryFailed, // payload: the buffer sink's message
        noDevice,
        configurationFailed,
        interrupted,
    };

    Kind kind = Kind::runtimeFailure;
    QString payload;

    bool operator==(const MicCaptureError&) const = default;

    static MicCaptureError runtimeFailure(QString detail) { return { Kind::runtimeFailure, std::move(detail) }; }
    static MicCaptureError deviceDisconnected(QString name) { return { Kind::deviceDisconnected, std::move(name) }; }
    static MicCaptureError sampleDeliveryFailed(QString message)
    {
        return { Kind::sampleDeliveryFailed, std::move(message) };
    }
    static MicCaptureError noDevice() { return { Kind::noDevice, {} }; }
    static MicCaptureError configurationFailed() { return { Kind::configurationFailed, {} }; }
    static MicCaptureError interrupted() { return { Kind::interrupted, {} }; }

    // The user-facing text; also what the capture session writes to the log.
    QString description() const;
    // A short code without the payload, for places that log codes only.
    QString logCode() const;
};

} // namespace quorvik
