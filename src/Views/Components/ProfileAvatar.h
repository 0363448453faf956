#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The avatar's enumerations, for the C++ and, as `ProfileAvatar.Kind.preset` and
// `ProfileAvatar.HairStyle.bob`, for the QML: the views compare a look's kind and hair
// style with these, never with a spelled name.
namespace quorvik::ProfileAvatar {
Q_NAMESPACE
QML_ELEMENT

// Which picture stands for a user.
enum class Kind { preset, image, initials };
Q_ENUM_NS(Kind)

// The cut of a drawn preset; `shortHair` is the short one (`short` is a C++ keyword).
enum class HairStyle { shortHair, bob, bun, curls, sidePart, closeCrop };
Q_ENUM_NS(HairStyle)

} // namespace quorvik::ProfileAvatar
