#include "OnDevice/OnDeviceEngineError.h"

namespace quorvik {

QString OnDeviceEngineError::description() const
{
    switch (kind) {
    case Kind::modelNotLoaded:
        return detail + QStringLiteral(" model is not loaded");
    case Kind::notOnDevice:
        return QStringLiteral("The cloud route has no on-device capture");
    case Kind::appleSpeechUnavailable:
        return QStringLiteral("PocketSphinx is not available on this computer");
    case Kind::engineFailed:
        return detail;
    }
    return {};
}

QString OnDeviceEngineError::logCode() const
{
    switch (kind) {
    case Kind::modelNotLoaded:
        return QStringLiteral("model_not_loaded");
    case Kind::notOnDevice:
        return QStringLiteral("not_on_device");
    case Kind::appleSpeechUnavailable:
        return QStringLiteral("apple_speech_unavailable");
    case Kind::engineFailed:
        return QStringLiteral("engine_failed");
    }
    return {};
}

} // namespace quorvik
