#pragma once

#include "Views/Components/ProfileAvatarChoice.h"
#include "Views/Components/ProfileAvatarPreset.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// How the Settings avatar draws: a drawn preset (its colours and hair style), the
// uploaded picture, or the initials, which also stand in while a picture loads or
// when it fails. A preset of the picker carries its id and the name its button reads.
struct AccountAvatarLook {
    Q_GADGET
    QML_VALUE_TYPE(accountAvatarLook)
    Q_PROPERTY(quorvik::ProfileAvatar::Kind kind MEMBER kind)
    Q_PROPERTY(QString initials MEMBER initials)
    Q_PROPERTY(QUrl imageURL MEMBER imageURL)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor skin MEMBER skin)
    Q_PROPERTY(QColor hair MEMBER hair)
    Q_PROPERTY(QColor shirt MEMBER shirt)
    Q_PROPERTY(quorvik::ProfileAvatar::HairStyle hairStyle MEMBER hairStyle)
public:
    ProfileAvatarChoice::Kind kind = ProfileAvatarChoice::Kind::initials;
    QString initials;
    QUrl imageURL;
    QString id;
    QString label; // "Use <name>"
    QColor background;
    QColor skin;
    QColor hair;
    QColor shirt;
    ProfileAvatarPreset::HairStyle hairStyle = ProfileAvatarPreset::HairStyle::shortHair;

    static AccountAvatarLook preset(const ProfileAvatarPreset& preset)
    {
        return { .kind = ProfileAvatarChoice::Kind::preset,
            .id = preset.id,
            .label = QStringLiteral("Use ") + preset.accessibilityName.toLower(),
            .background = preset.background,
            .skin = preset.skin,
            .hair = preset.hair,
            .shirt = preset.shirt,
            .hairStyle = preset.hairStyle };
    }

    bool operator==(const AccountAvatarLook&) const = default;
};

} // namespace quorvik
