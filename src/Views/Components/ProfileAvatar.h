#pragma once

#include <QObject>

// The avatar's enumerations, shared by the choice of a picture and the drawn presets.
namespace quorvik::ProfileAvatar {
Q_NAMESPACE

// Which picture stands for a user.
enum class Kind { preset, image, initials };
Q_ENUM_NS(Kind)

// The cut of a drawn preset; `shortHair` is the short one (`short` is a C++ keyword).
enum class HairStyle { shortHair, bob, bun, curls, sidePart, closeCrop };
Q_ENUM_NS(HairStyle)

} // namespace quorvik::ProfileAvatar
