/*
 * Turns one engine's flags and row action into what its row paints and says. The free functions
 * are pure rules; the model holds the active flag, the previewed flag and the action, and its
 * getters derive status, texts and progress from them at each read. New state enters through
 * update alone, which rounds a download's progress, compares, stores and then signals, so a view
 * reads the getters again only after a change.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineRow.h"

#include "Views/Screens/VoiceEngine/VoiceEngineHeroCard.h"

#include <cmath>
#include <iterator>

namespace quorvik {

namespace RowAction = VoiceEngineRowActions;

Tokens::Color VoiceEngineRow::background(bool isPreviewed, bool hovering)
{
    if (isPreviewed)
        return Tokens::Color::chipActive;
    if (hovering)
        return Tokens::Color::chipHover;
    return Tokens::Color::paper2;
}

Tokens::Color VoiceEngineRow::outlineColor(bool isActive)
{
    return isActive ? Tokens::Color::accent : Tokens::Color::rule;
}

double VoiceEngineRow::outlineWidth(bool isActive)
{
    return isActive ? 1.5 : 0.5;
}

// The active engine stays at 1.0 even with an Unavailable action; a listed engine with that action
// drops to 0.55.
double VoiceEngineRow::opacity(bool isActive, const VoiceEngineRowAction& action)
{
    return !isActive && std::holds_alternative<RowAction::Unavailable>(action) ? 0.55 : 1.0;
}

int VoiceEngineRow::percentage(double progress)
{
    if (!std::isfinite(progress))
        return 0;
    // 0.426 becomes 42.6 and so 43.
    return int(std::lround(progress * 100));
}

double VoiceEngineRow::barValue(double progress)
{
    return std::isfinite(progress) ? progress : 0.0;
}

QString VoiceEngineRow::downloadingText(double progress)
{
    return QStringLiteral("Downloading %1%").arg(percentage(progress));
}

QString VoiceEngineRow::speedText(VoiceEngine engine)
{
    return QStringLiteral("Speed %1%").arg(VoiceEngines::speedRating(engine));
}

QString VoiceEngineRow::accuracyText(VoiceEngine engine)
{
    return QStringLiteral("Acc %1%").arg(VoiceEngines::accuracyRating(engine));
}

// --- VoiceEngineRowModel ---

VoiceEngineRowModel::VoiceEngineRowModel(VoiceEngine engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

VoiceEngineHeroCard::ProviderMark VoiceEngineRowModel::mark() const
{
    return VoiceEngineHeroCard::mark(m_engine);
}

VoiceEngineRowModel::Status VoiceEngineRowModel::statusFor(bool isActive, const VoiceEngineRowAction& action)
{
    if (isActive)
        return Status::active;
    // In the order of the action's cases.
    constexpr Status byCase[]
        = { Status::unavailable, Status::downloading, Status::retry, Status::activate, Status::checking };
    // Checks the count only, not the order: if two cases of the variant change places, this still
    // compiles but rows show the wrong status, so the table must move with them. Downloading has
    // index 1 and so picks Status::downloading.
    static_assert(std::size(byCase) == std::variant_size_v<VoiceEngineRowAction>);
    return byCase[action.index()];
}

VoiceEngineRowModel::Status VoiceEngineRowModel::status() const
{
    return statusFor(m_isActive, m_action);
}

// Answers for Unavailable as well as Retry, where failureReason answers for Retry alone: an
// unavailable engine has a reason but no failure.
QString VoiceEngineRowModel::reason() const
{
    if (const auto* unavailable = std::get_if<RowAction::Unavailable>(&m_action))
        return unavailable->reason;
    if (const auto* retry = std::get_if<RowAction::Retry>(&m_action))
        return retry->reason;
    return {};
}

QString VoiceEngineRowModel::label() const
{
    const auto* retry = std::get_if<RowAction::Retry>(&m_action);
    return retry ? retry->label : QString();
}

QString VoiceEngineRowModel::failureReason() const
{
    const auto* retry = std::get_if<RowAction::Retry>(&m_action);
    return retry ? retry->reason : QString();
}

double VoiceEngineRowModel::progress() const
{
    const auto* downloading = std::get_if<RowAction::Downloading>(&m_action);
    return downloading ? VoiceEngineRow::barValue(downloading->progress) : 0.0;
}

QString VoiceEngineRowModel::downloadingText() const
{
    const auto* downloading = std::get_if<RowAction::Downloading>(&m_action);
    return downloading ? VoiceEngineRow::downloadingText(downloading->progress) : QString();
}

void VoiceEngineRowModel::update(bool isActive, bool isPreviewed, VoiceEngineRowAction action)
{
    // A download publishes far more often than its shown percentage moves: the row
    // keeps the progress at the percent it shows, so only a new percent redraws it.
    if (auto* downloading = std::get_if<RowAction::Downloading>(&action);
        downloading && std::isfinite(downloading->progress))
        downloading->progress = VoiceEngineRow::percentage(downloading->progress) / 100.0;
    // The rounding above holds up when the getters round again: 0.426 is stored as 0.43, which
    // downloadingText shows as 43. A later 0.431 is also stored as 0.43, compares equal and stops
    // here.
    if (isActive == m_isActive && isPreviewed == m_isPreviewed && action == m_action)
        return;
    m_isActive = isActive;
    m_isPreviewed = isPreviewed;
    m_action = std::move(action);
    // One signal serves every changing property, so it must follow all three assignments; a
    // binding that reads back earlier would mix old and new state.
    emit changed();
}

} // namespace quorvik
