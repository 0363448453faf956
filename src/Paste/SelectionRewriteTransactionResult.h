#pragma once

#include "Assistant/RewriteError.h"
#include "Paste/PasteOutcome.h"

#include <QString>

#include <variant>

namespace quorvik {

// What a rewrite provider may fail with: the rewrite service's own error, or any
// other error, by its description. It reaches the caller unchanged.
using SelectionRewriteProviderError = std::variant<RewriteError, QString>;

// How a selection rewrite ended.
struct SelectionRewriteTransactionResult {
    enum class Kind {
        completed, // captured, rewritten, paste
        accessibilityPermissionMissing,
        modifierKeysStillHeld,
        noSelection,
    };

    Kind kind = Kind::noSelection;
    QString captured; // the copied selection, trimmed: exactly what the provider got
    QString rewritten; // the provider's answer, unchanged
    PasteOutcome paste;

    static SelectionRewriteTransactionResult completed(QString captured, QString rewritten, PasteOutcome paste)
    {
        return { Kind::completed, std::move(captured), std::move(rewritten), std::move(paste) };
    }
    static SelectionRewriteTransactionResult of(Kind k) { return { k, {}, {}, {} }; }
};

} // namespace quorvik
