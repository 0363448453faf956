#pragma once

#include "Config/UserDefaults.h"
#include "Shell/SoundPlayer.h"

#include <QObject>
#include <QString>

namespace quorvik {

// Short cue sounds at the moments of a capture: started, stopped, nothing delivered,
// failed. Silent while "sounds.enabled" is off (on when absent), read afresh on every
// cue. `play` is virtual so that the pipeline's tests can record the cues. Main thread.
class SoundFeedback : public QObject {
    Q_OBJECT
public:
    enum class Cue { start, stop, cancelled, error };
    Q_ENUM(Cue)

    SoundFeedback(UserDefaults& defaults, SoundPlayer& player, QObject* parent = nullptr);
    ~SoundFeedback() override;

    bool enabled() const;
    // Plays the cue's sound when sounds are on; never fails.
    virtual void play(Cue cue);

    // "Tink", "Pop", "Funk", "Basso".
    static QString soundName(Cue cue);

private:
    UserDefaults& m_defaults;
    SoundPlayer& m_player;
};

} // namespace quorvik
