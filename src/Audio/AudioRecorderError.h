#pragma once

#include <QString>

namespace quorvik {

// Why a batch recording could not start. Thrown by the recorder and, for
// `prepareFailed` and `fileFailed`, by the AAC writer it builds on.
struct AudioRecorderError {
    enum class Kind {
        prepareFailed, // no converter from the buffers' format to the file's
        startFailed, // a start while recording, or the capture did not start
        permissionDenied, // the microphone is refused (before or at the prompt)
        fileFailed, // payload: why the audio file could not be created
    };

    Kind kind = Kind::startFailed;
    QString detail;
    bool settingsOpened = false; // permissionDenied: the desktop's sound settings were opened

    bool operator==(const AudioRecorderError&) const = default;

    static AudioRecorderError prepareFailed() { return { Kind::prepareFailed, {} }; }
    static AudioRecorderError startFailed() { return { Kind::startFailed, {} }; }
    static AudioRecorderError permissionDenied(bool settingsOpened = false)
    {
        return { Kind::permissionDenied, {}, settingsOpened };
    }
    static AudioRecorderError fileFailed(QString detail) { return { Kind::fileFailed, std::move(detail) }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
