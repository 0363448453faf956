/*
 * Plays short WAV sounds by name, creating a QSoundEffect on the first request and keeping it in a
 * hash for later ones.
 */
#include "Linux/Audio/QtSoundPlayer.h"

#include <QFile>
#include <QUrl>

namespace quorvik {

QtSoundPlayer::QtSoundPlayer(QString resourceFolder)
    : m_folder(std::move(resourceFolder))
{
}

QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::play(const QString& soundName)
{
    // operator[] inserts a null entry for a new name, so the refusal below removes it again; the
    // reference must not be used after that.
    std::shared_ptr<QSoundEffect>& effect = m_effects[soundName];
    if (!effect) {
        // Names are the program's own four; anything with a path in it is no sound.
        const QString path = m_folder + u'/' + soundName + QStringLiteral(".wav");
        if (soundName.contains(u'/') || !QFile::exists(path)) {
            m_effects.remove(soundName);
            return false;
        }
        effect = std::make_shared<QSoundEffect>();
        // QSoundEffect takes a URL, so ":/sounds/a.wav" becomes "qrc:/sounds/a.wav".
        effect->setSource(path.startsWith(u':') ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path));
    }
    effect->play();
    return true;
}

QSoundEffect* QtSoundPlayer::effect(const QString& soundName) const
{
    const auto it = m_effects.constFind(soundName);
    return it == m_effects.cend() ? nullptr : it->get();
}

} // namespace quorvik
