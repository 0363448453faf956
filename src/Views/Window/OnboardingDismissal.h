#pragma once

namespace quorvik {

// How the onboarding walkthrough ended: skipped at a 0-based step, or finished.
struct OnboardingDismissal {
    enum class Kind { skipped, finished };
    Kind kind = Kind::finished;
    int step = 0;

    static OnboardingDismissal skipped(int step) { return { Kind::skipped, step }; }
    static OnboardingDismissal finished() { return { Kind::finished, 0 }; }
};

} // namespace quorvik
