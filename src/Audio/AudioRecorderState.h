#pragma once

#include <QMetaType>
#include <QString>

namespace quorvik {

// What the batch recorder (and, as its own state, the dictation recorder) is doing.
struct AudioRecorderState {
    enum class Kind { idle, recording, denied, error };

    Kind kind = Kind::idle;
    QString message; // the user-facing text of `error`; empty otherwise

    bool operator==(const AudioRecorderState&) const = default;

    static AudioRecorderState idle() { return { Kind::idle, {} }; }
    static AudioRecorderState recording() { return { Kind::recording, {} }; }
    static AudioRecorderState denied() { return { Kind::denied, {} }; }
    static AudioRecorderState error(QString message) { return { Kind::error, std::move(message) }; }

    bool isIdle() const { return kind == Kind::idle; }
    bool isRecording() const { return kind == Kind::recording; }

    // "idle", "recording", "denied", "error(<message>)": for log lines.
    QString text() const
    {
        switch (kind) {
        case Kind::idle:
            return QStringLiteral("idle");
        case Kind::recording:
            return QStringLiteral("recording");
        case Kind::denied:
            return QStringLiteral("denied");
        case Kind::error:
            return QStringLiteral("error(%1)").arg(message);
        }
        return {};
    }
};

} // namespace quorvik

Q_DECLARE_METATYPE(quorvik::AudioRecorderState)
