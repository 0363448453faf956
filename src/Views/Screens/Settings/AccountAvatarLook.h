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
// The view reads the kind and the hair style as the parts they draw (Qt 6.4's QML
// reads no enumeration-typed property of a value type).
struct AccountAvatarLook {
    Q_GADGET
    QML_VALUE_TYPE(accountAvatarLook)
    Q_PROPERTY(bool isPreset READ isPreset)
    Q_PROPERTY(bool isImage READ isImage)
    Q_PROPERTY(QString initials MEMBER initials)
    Q_PROPERTY(QUrl imageURL MEMBER imageURL)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor skin MEMBER skin)
    Q_PROPERTY(QColor hair MEMBER hair)
    Q_PROPERTY(QColor shirt MEMBER shirt)
    // Long hair behind the face (bob, curls), and how wide; a bun on top; the cut on top.
    Q_PROPERTY(bool hairBehind READ hairBehind)
    Q_PROPERTY(qreal hairBehindWidth READ hairBehindWidth)
    Q_PROPERTY(bool bun READ bun)
    Q_PROPERTY(bool closeCrop READ closeCrop)
    Q_PROPERTY(bool sidePart READ sidePart)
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

    bool isPreset() const { return kind == ProfileAvatar::Kind::preset; }
    bool isImage() const { return kind == ProfileAvatar::Kind::image; }
    bool hairBehind() const
    {
        return hairStyle == ProfileAvatar::HairStyle::bob || hairStyle == ProfileAvatar::HairStyle::curls;
    }
    qreal hairBehindWidth() const { return hairStyle == ProfileAvatar::HairStyle::curls ? 0.62 : 0.54; }
    bool bun() const { return hairStyle == ProfileAvatar::HairStyle::bun; }
    bool closeCrop() const { return hairStyle == ProfileAvatar::HairStyle::closeCrop; }
    bool sidePart() const { return hairStyle == ProfileAvatar::HairStyle::sidePart; }

    bool operator==(const AccountAvatarLook&) const = default;
};

} // namespace quorvik
