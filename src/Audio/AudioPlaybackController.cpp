/*
 * Plays one recording at a time and tells listeners which one is active and whether it is running.
 * toggle() pauses or resumes the active recording, or stops it and opens another; a paused
 * recording keeps its player and its ID. stop() is the common way back to idle, used by toggle(),
 * stopUnlessAmong() and playerEnded(). Each player opened gets a new serial, by which a late end
 * report is recognised.
 */
#include "Audio/AudioPlaybackController.h"

#include <QFileInfo>

namespace quorvik {

AudioPlaybackController::AudioPlaybackController(AudioPlayerFactory openPlayer, QObject* parent)
    : QObject(parent)
    , m_openPlayer(std::move(openPlayer))
{
}

// Does not go through stop(), so no change signals are emitted during destruction.
AudioPlaybackController::~AudioPlaybackController()
{
    QObject::disconnect(m_endConnection);
    if (m_player)
        m_player->stop();
}

void AudioPlaybackController::setActiveID(std::optional<QUuid> id)
{
    if (m_activeID == id)
        return;
    m_activeID = id;
    emit activeIDChanged();
}

void AudioPlaybackController::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

QString AudioPlaybackController::activeIDText() const
{
    return m_activeID ? m_activeID->toString(QUuid::WithoutBraces).toUpper() : QString();
}

void AudioPlaybackController::toggle(const QUuid& id, const QString& path)
{
    if (m_activeID == id && m_player) {
        if (m_player->isPlaying()) {
            m_player->pause();
            setPlaying(false);
        } else if (m_player->play()) {
            setPlaying(true);
        } else {
            m_log.error(QStringLiteral("Resuming playback failed"));
            stop();
        }
        return;
    }

    // The old recording is stopped before the new one is opened, so a failed open leaves the
    // controller idle.
    stop();
    const QString fileName = QFileInfo(path).fileName();
    auto opened = m_openPlayer(path);
    if (!opened) {
        m_log.error(QStringLiteral("Can't open recording %1: %2"), fileName, opened.error());
        return;
    }
    std::unique_ptr<AudioPlayer> player = std::move(*opened);
    // An end report already queued survives the disconnect. If player 1 ends just as player 2 is
    // opened, its report arrives with serial 1 while the current one is 2, and playerEnded() drops
    // it.
    const quint64 serial = ++m_playerSerial;
    // Queued: an end reported while the controller is busy is handled after, and only
    // when it still belongs to the current player.
    m_endConnection = connect(
        player.get(), &AudioPlayer::ended, this,
        [this, serial](const QString& decodeError) { playerEnded(serial, decodeError); }, Qt::QueuedConnection);
    if (!player->play()) {
        QObject::disconnect(m_endConnection);
        player->stop();
        m_log.error(QStringLiteral("Playback refused to start for %1"), fileName);
        return;
    }
    // The player becomes a member only once it runs; until then a failure needs no state undone.
    m_player = std::move(player);
    setActiveID(id);
    setPlaying(true);
}

void AudioPlaybackController::stop()
{
    if (!m_player && !m_activeID)
        return;
    // Disconnected first: a stopped player can no longer report its end.
    QObject::disconnect(m_endConnection);
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    // The player is already gone when the signals go out, and the ID is cleared before the playing
    // flag, so a directly connected slot on activeIDChanged still finds the old flag.
    setActiveID(std::nullopt);
    setPlaying(false);
}

// With A active, a set of B and C stops playback, while a set containing A leaves it alone, paused
// or not.
void AudioPlaybackController::stopUnlessAmong(const QSet<QUuid>& ids)
{
    if (!m_activeID || ids.contains(*m_activeID))
        return;
    stop();
}

void AudioPlaybackController::playerEnded(quint64 serial, const QString& decodeError)
{
    if (!m_player || serial != m_playerSerial)
        return; // a stale report
    if (!decodeError.isEmpty())
        m_log.error(QStringLiteral("Playback decode error: %1"), decodeError);
    stop();
}

} // namespace quorvik
