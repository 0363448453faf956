#pragma once

#include "Audio/AudioPlayer.h"
#include "Logging/Logger.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace quorvik {

// Plays the saved recordings of past dictations, one at a time: the play/pause button
// of a recording toggles it, another recording's button replaces it. Its published
// state tells every row which recording is active and whether it sounds. Reports
// from a player that was stopped or replaced are told apart by the player's serial
// number and ignored. Main thread only.
class AudioPlaybackController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // The active recording's id in upper case, as the rows name their entries; empty
    // while none is loaded.
    Q_PROPERTY(QString activeID READ activeIDText NOTIFY activeIDChanged)
public:
    explicit AudioPlaybackController(AudioPlayerFactory openPlayer, QObject* parent = nullptr);
    ~AudioPlaybackController() override;

    std::optional<QUuid> activeID() const { return m_activeID; }
    QString activeIDText() const;
    bool isPlaying() const { return m_isPlaying; }

    // The play/pause button of the recording `id` stored at `path`.
    void toggle(const QUuid& id, const QString& path);
    void stop();
    // Ends playback only when the active recording is not among `ids`.
    void stopUnlessAmong(const QSet<QUuid>& ids);

signals:
    void activeIDChanged();
    void isPlayingChanged();

private:
    void setActiveID(std::optional<QUuid> id);
    void setPlaying(bool playing);
    void playerEnded(quint64 serial, const QString& decodeError);

    const Logger m_log { LogCategory::audioPlayback };
    AudioPlayerFactory m_openPlayer;
    std::optional<QUuid> m_activeID;
    bool m_isPlaying = false;
    std::unique_ptr<AudioPlayer> m_player;
    quint64 m_playerSerial = 0; // of m_player; every new player gets the next
    QMetaObject::Connection m_endConnection;
};

} // namespace quorvik
