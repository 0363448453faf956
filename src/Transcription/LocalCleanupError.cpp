/*
 * Gives fixed, untranslated English text for the two local clean-up failures; a value outside the
 * enumerators yields a null string.
 */
#include "Transcription/LocalCleanupError.h"

namespace quorvik {

QString description(LocalCleanupError error)
{
    switch (error) {
    case LocalCleanupError::timedOut:
        return QStringLiteral("On-device formatting exceeded its fast-path deadline");
    case LocalCleanupError::incompleteOutput:
        return QStringLiteral("On-device formatting returned incomplete text");
    }
    return {};
}

} // namespace quorvik
