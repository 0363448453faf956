#pragma once

#include <QString>

namespace quorvik {

// Plays one of the program's named cue sounds and returns at once.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // False when no sound of that name exists.
    [[nodiscard]] virtual bool play(const QString& soundName) = 0;
};

} // namespace quorvik
