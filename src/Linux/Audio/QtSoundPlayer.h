#pragma once

#include "Shell/SoundPlayer.h"

#include <QHash>
#include <QSoundEffect>
#include <QString>

#include <memory>

namespace quorvik {

// The program's cue sounds, WAV files in the resources under ":/sounds/", played with
// QSoundEffect on the default output. Each sound is loaded once, on first use, and a
// cue asked for while its sound still plays starts it over.
class QtSoundPlayer : public SoundPlayer {
public:
    explicit QtSoundPlayer(QString resourceFolder = QStringLiteral(":/sounds"));
    ~QtSoundPlayer() override;

    [[nodiscard]] bool play(const QString& soundName) override;

    // The effect of a sound played before (for tests); null otherwise.
    QSoundEffect* effect(const QString& soundName) const;

private:
    QString m_folder;
    QHash<QString, std::shared_ptr<QSoundEffect>> m_effects;
};

} // namespace quorvik
