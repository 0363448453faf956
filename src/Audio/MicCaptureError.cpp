/*
 * Turns an error kind into its two texts by one switch each, with the payload appended only for
 * the three kinds that carry one and never in the code. An empty payload leaves the text ending
 * after the colon and space.
 */
#include "Audio/MicCaptureError.h"

namespace quorvik {

QString MicCaptureError::description() const
{
    switch (kind) {
    case Kind::runtimeFailure:
        return QStringLiteral("Microphone capture failed: ") + payload;
    case Kind::deviceDisconnected:
        return QStringLiteral("Microphone disconnected: ") + payload;
    case Kind::sampleDeliveryFailed:
        return QStringLiteral("Microphone sample delivery failed: ") + payload;
    case Kind::noDevice:
        return QStringLiteral("No microphone is available.");
    case Kind::configurationFailed:
        return QStringLiteral("The selected microphone could not be configured.");
    case Kind::interrupted:
        return QStringLiteral("Microphone capture was interrupted.");
    }
    // Reached only if kind holds a value outside the enumeration; a new kind needs a case here and
    // in logCode(), or it yields an empty string.
    return {};
}

QString MicCaptureError::logCode() const
{
    switch (kind) {
    case Kind::runtimeFailure:
        return QStringLiteral("mic_runtime_failure");
    case Kind::deviceDisconnected:
        return QStringLiteral("mic_device_disconnected");
    case Kind::sampleDeliveryFailed:
        return QStringLiteral("mic_sample_delivery_failed");
    case Kind::noDevice:
        return QStringLiteral("mic_no_device");
    case Kind::configurationFailed:
        return QStringLiteral("mic_configuration_failed");
    case Kind::interrupted:
        return QStringLiteral("mic_interrupted");
    }
    return {};
}

} // namespace quorvik
