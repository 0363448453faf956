#pragma once

#include "Paste/PasteFocusSnapshot.h"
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

    // The frontmost application's focus just before a dictation paste. Never fails.
    virtual QCoro::Task<PasteFocusSnapshot> focusedPasteSnapshot() = 0;
    // A dictation's text is on its way (its requests are out): the focus may be looked
    // at now, while waiting, so that the paste need not ask the target once the text
    // is here. The look stands only as long as nothing says the focus moved.
    virtual void anticipatePaste() { }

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

    // Resolves once the target of the latest paste has had our answer to its fetch of
    // the text, or at the fetch's bound; at once when nothing is left to fetch (a
    // clipboard that hands its data over at once, typed text).
    virtual QCoro::Task<> targetFetched() { co_return; }

    // Replaces `earlier`, pasted a moment ago, in the focused field by `replacement`:
    // selects it there and pastes over it. Never fails; `earlier` stays on failure.
    virtual QCoro::Task<PasteOutcome> replacePastedText(QString earlier, QString replacement, bool keepOnClipboard) = 0;

    // Copies the selection, hands it to `provider` and pastes the answer over it. The
    // provider's error comes back unchanged.
    [[nodiscard]] virtual QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>>
    performSelectionRewrite(RewriteProvider provider) = 0;
};

} // namespace quorvik
