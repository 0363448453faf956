#pragma once

#include <QString>

namespace quorvik {

// What the system recogniser's model manager knows or is doing, as the voice-engine
// screen shows it and the recorder reads it.
struct AppleSpeechModelState {
    enum class Kind {
        downloading, // fraction: 0 ... 1
        failed, // message: shown to the user
        unsupportedOS, // this build has no system recogniser
        unsupportedLocale, // no English locale, or its model is not supported
        checking,
        notDownloaded,
        ready,
    };

    Kind kind = Kind::checking;
    double fraction = 0;
    QString message;

    static AppleSpeechModelState downloading(double fraction) { return { Kind::downloading, fraction, {} }; }
    static AppleSpeechModelState failed(QString message) { return { Kind::failed, 0, std::move(message) }; }
    static AppleSpeechModelState unsupportedOS() { return { Kind::unsupportedOS, 0, {} }; }
    static AppleSpeechModelState unsupportedLocale() { return { Kind::unsupportedLocale, 0, {} }; }
    static AppleSpeechModelState checking() { return { Kind::checking, 0, {} }; }
    static AppleSpeechModelState notDownloaded() { return { Kind::notDownloaded, 0, {} }; }
    static AppleSpeechModelState ready() { return { Kind::ready, 0, {} }; }

    bool isReady() const { return kind == Kind::ready; }
    bool isBusy() const { return kind == Kind::checking || kind == Kind::downloading; }

    // Same case and equal payload; other cases carry none.
    bool operator==(const AppleSpeechModelState& other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Kind::downloading)
            return fraction == other.fraction;
        if (kind == Kind::failed)
            return message == other.message;
        return true;
    }
};

} // namespace quorvik
