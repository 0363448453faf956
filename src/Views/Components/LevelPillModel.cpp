#include "Views/Components/LevelPillModel.h"

namespace quorvik {

LevelPillModel::LevelPillModel(QObject* parent)
    : QObject(parent)
{
}

void LevelPillModel::setLevel(const QString& level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit changed();
}

void LevelPillModel::setTokens(Tokens* tokens)
{
    if (tokens == m_tokens)
        return;
    disconnect(m_tokensChanged);
    m_tokens = tokens;
    if (tokens)
        m_tokensChanged = connect(tokens, &Tokens::changed, this, &LevelPillModel::changed);
    emit changed();
}

QString LevelPillModel::label() const
{
    const auto level = LogLevels::fromRawValue(m_level);
    return level ? LogLevels::label(*level) : m_level;
}

QColor LevelPillModel::foreground() const
{
    const Tokens::Color token = LogLevels::foreground(effective());
    return m_tokens ? m_tokens->color(token) : Tokens::resolve(token, ThemeService::Mode::light);
}

QColor LevelPillModel::background() const
{
    const Tokens::Color token = LogLevels::background(effective());
    return m_tokens ? m_tokens->color(token) : Tokens::resolve(token, ThemeService::Mode::light);
}

} // namespace quorvik
