#pragma once

#include <QString>

namespace quorvik {

// What the Parakeet model manager is doing, as the voice-engine screen shows it and the
// recorder reads it.
struct ParakeetModelState {
    enum class Kind {
        downloading, // `fraction` done, 0 ... 1
        failed, // `message` is shown to the user
        unsupportedHardware, // no usable speech library here
        checking, // before the first look at the files
        notDownloaded,
        downloaded, // on disk, nothing loaded
        loading,
        ready, // a transcriber is loaded
    };

    Kind kind = Kind::checking;
    double fraction = 0;
    QString message;

    static ParakeetModelState downloading(double fraction) { return { Kind::downloading, fraction, {} }; }
    static ParakeetModelState failed(QString message) { return { Kind::failed, 0, std::move(message) }; }
    static ParakeetModelState of(Kind kind) { return { kind, 0, {} }; }

    bool isReady() const { return kind == Kind::ready; }
    bool operator==(const ParakeetModelState&) const = default;
};

} // namespace quorvik
