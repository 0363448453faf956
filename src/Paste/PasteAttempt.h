#pragma once

#include "Paste/PasteFailure.h"
#include "Paste/PasteFocusSnapshot.h"
#include "Utilities/ContinuousClock.h"

#include <optional>

namespace quorvik {

// What the pipeline records about one dictation paste, for its verification and report.
struct PasteAttempt {
    struct Result {
        enum class Kind {
            notPosted, // the paste ran and posted no keystroke
            posted, // the keystroke went out at `postedAt`
            noTextField, // nothing was pasted: the focus could not take text
        };
        Kind kind = Kind::noTextField;
        std::optional<PasteFailure> failure; // for notPosted
        ContinuousInstant postedAt {}; // for posted

        static Result notPosted(PasteFailure failure) { return { Kind::notPosted, std::move(failure), {} }; }
        static Result posted(ContinuousInstant at) { return { Kind::posted, std::nullopt, at }; }
        static Result noTextField() { return { Kind::noTextField, std::nullopt, {} }; }
    };

    PasteFocusSnapshot snapshot;
    Result result;
    qint64 probeMs = 0; // how long the snapshot took, for the log line
};

} // namespace quorvik
