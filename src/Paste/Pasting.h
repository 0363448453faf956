#pragma once

#include "Paste/PasteOutcome.h"
#include "Paste/SelectionRewriteTransactionResult.h"
#include "Utilities/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvik {

// The paste service as the recording pipeline holds it.
class Pasting {
public:
    using RewriteProvider = std::function<QCoro::Task<tl::expected<QString, SelectionRewriteProviderError>>(QString)>;

    virtual ~Pasting() = default;

    // Puts the text into the focused field of the frontmost application (or of
    // `targetAppID`) by a clipboard loan and the paste keystroke. Never fails.
    virtual QCoro::Task<PasteOutcome> pasteWithOutcome(QString text, std::optional<QString> targetAppID,
        bool keepOnClipboard, std::optional<ContinuousInstant> deadline, std::chrono::milliseconds modifierWait)
        = 0;
    QCoro::Task<PasteOutcome> pasteWithOutcome(
        QString text, std::optional<QString> targetAppID, bool keepOnClipboard, std::chrono::milliseconds modifierWait)
    {
        return pasteWithOutcome(std::move(text), std::move(targetAppID), keepOnClipboard, std::nullopt, modifierWait);
    }

    // Copies the selection, hands it to `provider` and pastes the answer over it. The
    // provider's error comes back unchanged.
    [[nodiscard]] virtual QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>>
    performSelectionRewrite(RewriteProvider provider) = 0;
};

} // namespace quorvik
