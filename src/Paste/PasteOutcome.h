#pragma once

#include "Paste/PasteFailure.h"

#include <optional>

namespace quorvik {

// How a paste ended: the keystroke posted; or not, with the text left on the
// clipboard for a manual paste (clipboardOnly); or not, with the text not on the
// clipboard either (failed).
struct PasteOutcome {
    enum class Kind { eventPosted, clipboardOnly, failed };

    Kind kind = Kind::eventPosted;
    PasteFailure reason; // clipboardOnly and failed

    static PasteOutcome eventPosted() { return { Kind::eventPosted, {} }; }
    static PasteOutcome clipboardOnly(PasteFailure f) { return { Kind::clipboardOnly, std::move(f) }; }
    static PasteOutcome failed(PasteFailure f) { return { Kind::failed, std::move(f) }; }

    bool eventWasPosted() const { return kind == Kind::eventPosted; }
    std::optional<PasteFailure> failure() const
    {
        return kind == Kind::eventPosted ? std::nullopt : std::optional(reason);
    }

    bool operator==(const PasteOutcome& other) const
    {
        return kind == other.kind && (kind == Kind::eventPosted || reason == other.reason);
    }
};

} // namespace quorvik
