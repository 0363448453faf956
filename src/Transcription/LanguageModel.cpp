/*
 * Turns a model failure into one sentence, appending the detail when the model was unavailable or
 * failed; a cancellation has a fixed text.
 */
#include "Transcription/LanguageModel.h"

namespace quorvik {

QString LanguageModelError::description() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("The on-device model is unavailable: ") + detail;
    case Kind::failed:
        return QStringLiteral("The on-device model failed: ") + detail;
    case Kind::cancelled:
        return QStringLiteral("The on-device generation was cancelled");
    }
    return {};
}

} // namespace quorvik
