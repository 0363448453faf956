#pragma once

#include <QObject>
#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace quorvik {

// One recording loaded for playback on the audio output. Lives on the main thread.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override = default;

    // Starts, or resumes where it was paused; false when the output refused.
    [[nodiscard]] virtual bool play() = 0;
    virtual void pause() = 0;
    // Whether it is sounding now (not paused, not ended).
    virtual bool isPlaying() const = 0;
    // Stops for good; a stopped player reports nothing more.
    virtual void stop() = 0;

signals:
    // The recording played to its end (no error), or playback broke off (the error's
    // text). May be emitted on any thread.
    void ended(const QString& decodeError);
};

// Opens a recording for playback; the reason is a short sentence.
using AudioPlayerFactory = std::function<tl::expected<std::unique_ptr<AudioPlayer>, QString>(const QString& path)>;

} // namespace quorvik
