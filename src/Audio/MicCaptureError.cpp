#include "Audio/MicCaptureError.h"

namespace quorvik {

QString MicCaptureError::description() const
{
    switch (kind) {
    case Kind::RuntimeFailure:
        return QStringLiteral("Microphone capture failed: ") + payload;
    case Kind::DeviceDisconnected:
        return QStringLiteral("Microphone disconnected: ") + payload;
    case Kind::SampleDeliveryFailed:
        return QStringLiteral("Microphone sample delivery failed: ") + payload;
    case Kind::NoDevice:
        return QStringLiteral("No microphone is available.");
    case Kind::ConfigurationFailed:
        return QStringLiteral("The selected microphone could not be configured.");
    case Kind::Interrupted:
        return QStringLiteral("Microphone capture was interrupted.");
    }
    return {};
}

QString MicCaptureError::logCode() const
{
    switch (kind) {
    case Kind::RuntimeFailure:
        return QStringLiteral("mic_runtime_failure");
    case Kind::DeviceDisconnected:
        return QStringLiteral("mic_device_disconnected");
    case Kind::SampleDeliveryFailed:
        return QStringLiteral("mic_sample_delivery_failed");
    case Kind::NoDevice:
        return QStringLiteral("mic_no_device");
    case Kind::ConfigurationFailed:
        return QStringLiteral("mic_configuration_failed");
    case Kind::Interrupted:
        return QStringLiteral("mic_interrupted");
    }
    return {};
}

} // namespace quorvik
