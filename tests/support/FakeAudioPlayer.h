#pragma once

#include "Audio/AudioPlayer.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

namespace quorvik::test {

// A player the test drives: it refuses to start or resume when told, and reports its
// end when the test says so.
class FakeAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit FakeAudioPlayer(QString path)
        : path(std::move(path))
    {
    }

    [[nodiscard]] bool play() override
    {
        ++plays;
        if (refusePlay)
            return false;
        playing = true;
        return true;
    }
    void pause() override
    {
        ++pauses;
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    void stop() override
    {
        stopped = true;
        playing = false;
    }

    // What the output would report; sent even after a stop, as a late report would be.
    void finish(const QString& decodeError = {}) { emit ended(decodeError); }

    QString path;
    bool playing = false;
    bool stopped = false;
    bool refusePlay = false;
    int plays = 0;
    int pauses = 0;
};

// Opens fake players: paths listed in `unreadable` fail with their reason; the
// players stay reachable (until destroyed) for the test to drive.
class FakeAudioPlayers {
public:
    AudioPlayerFactory factory()
    {
        return [this](const QString& path) -> tl::expected<std::unique_ptr<AudioPlayer>, QString> {
            opened.append(path);
            if (unreadable.contains(path))
                return tl::unexpected(unreadable.value(path));
            auto player = std::make_unique<FakeAudioPlayer>(path);
            player->refusePlay = refuseNextPlay;
            refuseNextPlay = false;
            players.append(player.get());
            return player;
        };
    }

    FakeAudioPlayer* last() const { return players.isEmpty() ? nullptr : players.last().data(); }

    QHash<QString, QString> unreadable;
    bool refuseNextPlay = false;
    QStringList opened;
    QList<QPointer<FakeAudioPlayer>> players;
};

} // namespace quorvik::test
