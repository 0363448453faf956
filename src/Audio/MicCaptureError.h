#pragma once

#include <QString>

namespace quorvik {

// What can go wrong with a microphone capture: a failed configuration, or trouble
// while a capture runs (reported at most once per capture).
struct MicCaptureError {
    enum class Kind {
        RuntimeFailure, // payload: detail
        DeviceDisconnected, // payload: device name
        SampleDeliveryFailed, // payload: the buffer sink's message
        NoDevice,
        ConfigurationFailed,
        Interrupted,
    };

    Kind kind = Kind::RuntimeFailure;
    QString payload;

    bool operator==(const MicCaptureError&) const = default;

    static MicCaptureError runtimeFailure(QString detail) { return { Kind::RuntimeFailure, std::move(detail) }; }
    static MicCaptureError deviceDisconnected(QString name) { return { Kind::DeviceDisconnected, std::move(name) }; }
    static MicCaptureError sampleDeliveryFailed(QString message)
    {
        return { Kind::SampleDeliveryFailed, std::move(message) };
    }
    static MicCaptureError noDevice() { return { Kind::NoDevice, {} }; }
    static MicCaptureError configurationFailed() { return { Kind::ConfigurationFailed, {} }; }
    static MicCaptureError interrupted() { return { Kind::Interrupted, {} }; }

    // The user-facing text; also what the capture session writes to the log.
    QString description() const;
    // A short code without the payload, for places that log codes only.
    QString logCode() const;
};

} // namespace quorvik
