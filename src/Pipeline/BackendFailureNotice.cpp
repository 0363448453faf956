/*
 * Turns a backend failure into one indicator state by precedence: sign-in, usage limit, network,
 * then everything else. `explained` and `indicator` both go through accountPrompt, so an account's
 * refusal wins over any wording the caller passes.
 */
#include "Pipeline/BackendFailureNotice.h"

namespace quorvik {

std::optional<IndicatorState> BackendFailureNotice::accountPrompt(const BackendFailure& failure)
{
    if (failure.needsSignIn())
        return IndicatorState::simple(IndicatorState::Kind::signInRequired);
    if (failure.kind == BackendFailure::Kind::usageLimitReached)
        return IndicatorState::simple(IndicatorState::Kind::usageLimitReached);
    return std::nullopt;
}

IndicatorState BackendFailureNotice::indicator(
    const BackendFailure& failure, const QString& network, const QString& server)
{
    if (const auto prompt = accountPrompt(failure))
        return *prompt;
    return IndicatorState::error(failure.kind == BackendFailure::Kind::network ? network : server);
}

IndicatorState BackendFailureNotice::explained(
    const BackendFailure& failure, const QString& network, const QString& server)
{
    // The backend's message replaces the `server` words alone; a network failure still shows
    // `network`.
    return indicator(failure, network, failure.serverMessage().value_or(server));
}

} // namespace quorvik
