#pragma once

#include "Audio/AudioPlayer.h"

#include <QAudioDevice>
#include <QBuffer>

#include <memory>

class QAudioSink;

namespace quorvik {

// Plays a recording on a Qt Multimedia audio sink (PulseAudio or PipeWire). The file
// is decoded whole when it is opened, with the same FFmpeg decoder the program checks
// its recordings with, so a file that does not decode is refused at once with the
// reason; the samples then stream from memory (a 180 s recording is under 12 MB).
class QtAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    // Opens on the given output, or the system's default output.
    [[nodiscard]] static tl::expected<std::unique_ptr<AudioPlayer>, QString> open(
        const QString& path, const QAudioDevice& output = QAudioDevice());
    ~QtAudioPlayer() override;

    [[nodiscard]] bool play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    void stop() override;

    // Microseconds of audio the output has taken so far.
    qint64 processedUSecs() const;

private:
    QtAudioPlayer(QByteArray pcm, std::unique_ptr<QAudioSink> sink);
    void onStateChanged();

    QByteArray m_pcm;
    QBuffer m_source;
    std::unique_ptr<QAudioSink> m_sink;
    bool m_started = false;
    bool m_playing = false;
    bool m_done = false;
};

} // namespace quorvik
