#pragma once

#include <QString>

namespace quorvik {

// Why an on-device capture cannot be made or started. The recorder logs the
// description and falls back to the cloud route.
struct OnDeviceEngineError {
    enum class Kind {
        modelNotLoaded, // detail: the engine's name
        notOnDevice, // the cloud route asked for an engine
        appleSpeechUnavailable, // no system recogniser, or no resolved locale
        engineFailed, // detail: the engine's own description of why it did not start
    };

    Kind kind = Kind::engineFailed;
    QString detail;

    bool operator==(const OnDeviceEngineError&) const = default;

    static OnDeviceEngineError modelNotLoaded(QString engineName)
    {
        return { Kind::modelNotLoaded, std::move(engineName) };
    }
    static OnDeviceEngineError notOnDevice() { return { Kind::notOnDevice, {} }; }
    static OnDeviceEngineError appleSpeechUnavailable() { return { Kind::appleSpeechUnavailable, {} }; }
    static OnDeviceEngineError engineFailed(QString description)
    {
        return { Kind::engineFailed, std::move(description) };
    }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
