/*
 * Translates size names and announces a change of name.
 */
#include "Views/Components/KeyCapModel.h"

namespace quorvik {

KeyCapModel::KeyCapModel(QObject* parent)
    : QObject(parent)
{
}

// Matching is case-sensitive, and an unknown name gives nullopt so that the caller picks the
// fallback.
std::optional<KeyCapSize> KeyCapModel::sizeNamed(const QString& name)
{
    if (name == QLatin1String("sm"))
        return KeyCapSize::sm;
    if (name == QLatin1String("md"))
        return KeyCapSize::md;
    if (name == QLatin1String("lg"))
        return KeyCapSize::lg;
    if (name == QLatin1String("xl"))
        return KeyCapSize::xl;
    return std::nullopt;
}

void KeyCapModel::setSize(const QString& size)
{
    if (size == m_size)
        return;
    // Stored as given, even when unknown.
    m_size = size;
    emit changed();
}

} // namespace quorvik
