#include "Pipeline/SelectionRewrite.h"

#include "Paste/FrontmostApp.h"
#include "Pipeline/BackendFailureNotice.h"
#include "Utilities/TextUnits.h"

namespace quorvik {

namespace {

using ProviderResult = tl::expected<QString, SelectionRewriteProviderError>;

// The providers take their arguments by value: the transaction may call them after the
// caller's frame is gone.
QCoro::Task<ProviderResult> rewriteInStyle(Rewriting* rewrite, QString text, RewriteStyle style)
{
    auto call = rewrite->rewrite(std::move(text), style);
    Rewriting::Result result = co_await call;
    if (!result)
        co_return tl::unexpected(SelectionRewriteProviderError(result.error()));
    co_return std::move(*result);
}

QCoro::Task<ProviderResult> rewriteByPrompt(Rewriting* rewrite, QString text, QString prompt)
{
    auto call = rewrite->rewrite(std::move(text), std::move(prompt));
    Rewriting::Result result = co_await call;
    if (!result)
        co_return tl::unexpected(SelectionRewriteProviderError(result.error()));
    co_return std::move(*result);
}

// A transform the user named may say what the user works on, so only the built-ins'
// names reach the log; the user's own are told apart by their id.
QString transformLabel(const Transform& transform)
{
    if (transform.isBuiltIn)
        return QStringLiteral("transform[%1]").arg(transform.name);
    return QStringLiteral("transform[<private>] %1").arg(uppercaseUuid(transform.id));
}

} // namespace

SelectionRewrite::SelectionRewrite(const PipelineCollaborators& collaborators)
    : m_c(collaborators)
{
}

SelectionRewrite::Request SelectionRewrite::inStyle(RewriteStyle style) const
{
    Rewriting* rewrite = m_c.rewrite;
    return { QStringLiteral("rewrite"),
        [rewrite, style](QString text) { return rewriteInStyle(rewrite, std::move(text), style); } };
}

std::optional<SelectionRewrite::Request> SelectionRewrite::transform(QUuid id)
{
    if (!m_transforms) {
        m_log.error(QStringLiteral("runTransform(%1) — TransformService not wired"), uppercaseUuid(id));
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Internal error")));
        m_c.sounds->play(SoundFeedback::Cue::error);
        return std::nullopt;
    }
    const std::optional<Transform> transform = m_transforms->transform(id);
    if (!transform) {
        m_log.error(QStringLiteral("runTransform: unknown id %1"), uppercaseUuid(id));
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Transform not found")));
        m_c.sounds->play(SoundFeedback::Cue::error);
        return std::nullopt;
    }
    Rewriting* rewrite = m_c.rewrite;
    const QString prompt = transform->prompt;
    return Request { transformLabel(*transform),
        [rewrite, prompt](QString text) { return rewriteByPrompt(rewrite, std::move(text), prompt); } };
}

QCoro::Task<> SelectionRewrite::run(PipelineStopwatch& sw, Request request)
{
    const QString label = request.label;
    auto transaction = m_c.paste->performSelectionRewrite(std::move(request.provider));
    const auto outcome = co_await transaction;
    if (isAborted())
        co_return;
    sw.mark(QStringLiteral("rewrite_transaction"));

    if (!outcome) {
        if (const auto* rewriteError = std::get_if<RewriteError>(&outcome.error())) {
            m_log.error(QStringLiteral("%1 failed: %2"), label, rewriteError->logCode());
            handleRewriteError(*rewriteError);
        } else {
            m_log.error(QStringLiteral("%1 failed (unknown): %2"), label, std::get<QString>(outcome.error()));
            m_c.indicator->show(IndicatorState::error(QStringLiteral("Rewrite failed")));
            m_c.sounds->play(SoundFeedback::Cue::error);
        }
        co_return;
    }
    if (endedWithoutRewrite(label, *outcome))
        co_return;
    auto keeping = keep(label, *outcome);
    co_await keeping;
}

bool SelectionRewrite::endedWithoutRewrite(const QString& label, const TransactionResult& result)
{
    using Kind = TransactionResult::Kind;
    switch (result.kind) {
    case Kind::noSelection:
        m_log.info(QStringLiteral("%1: No text selection captured"), label);
        m_c.indicator->show(IndicatorState::error(QStringLiteral("No text selected")));
        break;
    case Kind::modifierKeysStillHeld:
        m_log.error(QStringLiteral("%1: modifier keys remained held; shortcut suppressed"), label);
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Release modifier keys and try again")));
        break;
    case Kind::accessibilityPermissionMissing:
        m_log.error(QStringLiteral("%1: Accessibility permission not granted; ⌘C would be dropped"), label);
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Accessibility permission required")));
        break;
    case Kind::completed:
        return false;
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
    return true;
}

QCoro::Task<> SelectionRewrite::keep(QString label, TransactionResult result)
{
    m_log.info(QStringLiteral("%1: Captured %2 chars; rewrite %3 chars"), label,
        qint64(TextUnits::graphemeCount(result.captured)), qint64(TextUnits::graphemeCount(result.rewritten)));
    if (m_c.scheduleUsageRefresh)
        m_c.scheduleUsageRefresh();
    std::optional<QString> source;
    std::optional<QString> windowName;
    if (m_c.workspace) {
        if (const auto front = m_c.workspace->frontmostApplication())
            source = front->id;
        if (source)
            windowName = FrontmostApp::windowTitle(*m_c.workspace, source);
    }
    // Kept whether or not the paste was posted: the panel below offers it then.
    auto adding = m_c.history->add(result.rewritten, source, windowName, true);
    const bool added = co_await adding;
    if (isAborted())
        co_return;
    if (!added)
        m_log.error(QStringLiteral("%1: rewrite could not be kept in the history"), label);
    if (result.paste.eventWasPosted()) {
        m_c.indicator->show(IndicatorState::simple(IndicatorState::Kind::done));
        m_c.sounds->play(SoundFeedback::Cue::stop);
    } else {
        m_c.indicator->show(IndicatorState::result(result.rewritten, true));
        m_c.sounds->play(SoundFeedback::Cue::error);
    }
}

void SelectionRewrite::handleRewriteError(const RewriteError& error)
{
    using Kind = RewriteError::Kind;
    switch (error.kind) {
    case Kind::providerFailure:
        m_log.error(QStringLiteral("Rewrite provider failure"));
        m_c.indicator->show(IndicatorState::error(error.serverMessage.value_or(QStringLiteral("Rewrite failed"))));
        break;
    case Kind::backend:
        if (error.is(BackendFailure::Kind::network))
            m_log.error(QStringLiteral("Network: %1"), error.backend.detail);
        m_c.indicator->show(BackendFailureNotice::explained(
            error.backend, QStringLiteral("Network error"), QStringLiteral("Server error")));
        break;
    case Kind::cancelled:
        // Given up on purpose: the indicator just clears.
        m_log.info(QStringLiteral("Rewrite cancelled"));
        m_c.indicator->show(IndicatorState::idle());
        return;
    case Kind::empty:
        m_c.indicator->show(IndicatorState::error(QStringLiteral("Rewrite produced no text")));
        break;
    }
    m_c.sounds->play(SoundFeedback::Cue::error);
}

} // namespace quorvik
