#include "Indicator/IndicatorState.h"

#include "Utilities/TextUnits.h"

#include <QMetaEnum>

namespace quorvik {

IndicatorState IndicatorState::simple(Kind kind)
{
    return IndicatorState(kind);
}

IndicatorState IndicatorState::result(QString text, bool aiProcessed)
{
    IndicatorState state(Kind::result);
    state.m_text = std::move(text);
    state.m_aiProcessed = aiProcessed;
    return state;
}

IndicatorState IndicatorState::learnedTerms(QList<VocabularyTerm> terms)
{
    IndicatorState state(Kind::learnedTerms);
    state.m_terms = std::move(terms);
    return state;
}

IndicatorState IndicatorState::askAnswer(QString text, QList<AssistantSource> sources)
{
    IndicatorState state(Kind::askAnswer);
    state.m_text = std::move(text);
    state.m_sources = std::move(sources);
    return state;
}

IndicatorState IndicatorState::notice(QString text)
{
    IndicatorState state(Kind::notice);
    state.m_text = std::move(text);
    return state;
}

IndicatorState IndicatorState::actionConfirmation(QString text)
{
    IndicatorState state(Kind::actionConfirmation);
    state.m_text = std::move(text);
    return state;
}

IndicatorState IndicatorState::error(QString text)
{
    IndicatorState state(Kind::error);
    state.m_text = std::move(text);
    return state;
}

std::optional<QString> IndicatorState::copyableText() const
{
    if (isResultCard())
        return m_text;
    return std::nullopt;
}

std::optional<QString> IndicatorState::resultText() const
{
    if (m_kind == Kind::result)
        return m_text;
    return std::nullopt;
}

std::optional<bool> IndicatorState::resultIsAIProcessed() const
{
    if (m_kind == Kind::result)
        return m_aiProcessed;
    return std::nullopt;
}

QString IndicatorState::kindName(Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
}

QString IndicatorState::logDescription() const
{
    const auto chars = [this] { return QString::number(TextUnits::graphemeCount(m_text)); };
    switch (m_kind) {
    case Kind::result:
        return QStringLiteral("result(%1 chars, aiReframed: %2)")
            .arg(chars(), m_aiProcessed ? QStringLiteral("true") : QStringLiteral("false"));
    case Kind::learnedTerms:
        return QStringLiteral("learnedTerms(%1)").arg(m_terms.size());
    case Kind::askAnswer:
        return QStringLiteral("askAnswer(%1 chars, sources: %2)").arg(chars()).arg(m_sources.size());
    case Kind::notice:
        return QStringLiteral("notice(\"") + m_text + QStringLiteral("\")");
    case Kind::actionConfirmation:
        return QStringLiteral("actionConfirmation(%1 chars)").arg(chars());
    case Kind::error:
        return QStringLiteral("error(%1 chars)").arg(chars());
    default:
        return kindName(m_kind);
    }
}

QString rawValue(WaveformStyle style)
{
    switch (style) {
    case WaveformStyle::wave:
        return QStringLiteral("wave");
    case WaveformStyle::spectrum:
        return QStringLiteral("spectrum");
    case WaveformStyle::bars:
        break;
    }
    return QStringLiteral("bars");
}

WaveformStyle waveformStyle(const std::optional<QString>& raw)
{
    if (raw == QStringLiteral("wave"))
        return WaveformStyle::wave;
    if (raw == QStringLiteral("spectrum"))
        return WaveformStyle::spectrum;
    return WaveformStyle::bars;
}

QString rawValue(IndicatorPosition position)
{
    return position == IndicatorPosition::topMiddle ? QStringLiteral("topMiddle") : QStringLiteral("bottomMiddle");
}

IndicatorPosition indicatorPosition(const std::optional<QString>& raw)
{
    return raw == QStringLiteral("topMiddle") ? IndicatorPosition::topMiddle : IndicatorPosition::bottomMiddle;
}

} // namespace quorvik
