/*
 * Holds the built-in avatars as fixed tables and finds one by its id. Each table is a
 * function-local static, built on the first call and handed out by reference from then on. The
 * combined list is made from the two smaller ones, so an avatar added to either is also found by
 * the lookup.
 */
#include "Views/Components/ProfileAvatarPreset.h"

#include <algorithm>

namespace quorvik {

namespace {

// Channels run from 0 to 1, the range `fromRgbF` takes.
QColor rgb(float r, float g, float b)
{
    return QColor::fromRgbF(r, g, b);
}

} // namespace

const QList<ProfileAvatarPreset>& ProfileAvatarPreset::female()
{
    // The values follow the struct's member order: id, background, skin, hair, shirt, style,
    // accessibility name. Four neighbours are all colours, so two swapped ones would still
    // compile.
    static const QList<ProfileAvatarPreset> presets {
        { QStringLiteral("sunny"), rgb(1.0f, 0.88f, 0.67f), rgb(0.61f, 0.36f, 0.23f), rgb(0.12f, 0.09f, 0.08f),
            rgb(0.93f, 0.36f, 0.28f), HairStyle::curls, QStringLiteral("Female avatar with curly hair") },
        { QStringLiteral("rose"), rgb(0.97f, 0.79f, 0.82f), rgb(0.79f, 0.51f, 0.34f), rgb(0.18f, 0.11f, 0.09f),
            rgb(0.67f, 0.25f, 0.38f), HairStyle::bun, QStringLiteral("Female avatar with a bun") },
        { QStringLiteral("mint"), rgb(0.75f, 0.91f, 0.8f), rgb(0.96f, 0.8f, 0.66f), rgb(0.66f, 0.38f, 0.18f),
            rgb(0.18f, 0.56f, 0.42f), HairStyle::bob, QStringLiteral("Female avatar with bobbed hair") },
    };
    return presets;
}

const QList<ProfileAvatarPreset>& ProfileAvatarPreset::male()
{
    static const QList<ProfileAvatarPreset> presets {
        { QStringLiteral("sky"), rgb(0.73f, 0.88f, 0.96f), rgb(0.94f, 0.73f, 0.58f), rgb(0.27f, 0.17f, 0.12f),
            rgb(0.22f, 0.52f, 0.75f), HairStyle::shortHair, QStringLiteral("Male avatar with short hair") },
        { QStringLiteral("lilac"), rgb(0.83f, 0.8f, 0.95f), rgb(0.47f, 0.28f, 0.19f), rgb(0.08f, 0.07f, 0.07f),
            rgb(0.4f, 0.31f, 0.67f), HairStyle::closeCrop, QStringLiteral("Male avatar with close-cropped hair") },
        { QStringLiteral("peach"), rgb(1.0f, 0.83f, 0.73f), rgb(0.88f, 0.63f, 0.46f), rgb(0.35f, 0.2f, 0.13f),
            rgb(0.91f, 0.47f, 0.29f), HairStyle::sidePart, QStringLiteral("Male avatar with side-parted hair") },
    };
    return presets;
}

const QList<ProfileAvatarPreset>& ProfileAvatarPreset::all()
{
    // Three and three give six, the female ones first; the order within each table is kept.
    static const QList<ProfileAvatarPreset> presets = female() + male();
    return presets;
}

std::optional<ProfileAvatarPreset> ProfileAvatarPreset::matching(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    // A linear search that gives back a copy; an unknown key ends in `nullopt`, as a missing one
    // does.
    for (const ProfileAvatarPreset& preset : all())
        if (preset.id == *key)
            return preset;
    return std::nullopt;
}

qreal ProfileAvatarPreset::mouthLineWidth(qreal size)
{
    // The floor holds below a size of 40: 24 would give 0.6 and gets 1, while 100 gives 2.5.
    return std::max(0.025 * size, 1.0);
}

} // namespace quorvik
