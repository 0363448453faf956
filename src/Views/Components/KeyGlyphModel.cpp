#include "Views/Components/KeyGlyphModel.h"

#include "Views/Components/KeyboardGlyphDescriptor.h"

namespace quorvik {

KeyGlyphModel::KeyGlyphModel(QObject* parent)
    : QObject(parent)
{
}

void KeyGlyphModel::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit changed();
}

QString KeyGlyphModel::symbolName() const
{
    const auto glyph = KeyboardGlyphDescriptor::forLabel(m_label);
    return glyph ? glyph->systemName : QString();
}

QString KeyGlyphModel::spokenLabel() const
{
    const auto glyph = KeyboardGlyphDescriptor::forLabel(m_label);
    return glyph ? glyph->accessibilityLabel : m_label;
}

} // namespace quorvik
