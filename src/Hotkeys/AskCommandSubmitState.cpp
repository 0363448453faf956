#include "Hotkeys/AskCommandSubmitState.h"

#include "Hotkeys/AskChordSpec.h"
#include "Hotkeys/KeyEventTap.h"

namespace quorvik {

bool AskCommandSubmitState::flagsChanged(std::uint64_t flags)
{
    namespace F = KeyEventFlags;
    const std::uint64_t canonical = AskChordSpec::canonicalFlags(flags);
    const bool down = canonical & F::command;
    const bool other = (canonical & (F::shift | F::option | F::control)) || (flags & F::function);
    const bool wasDown = commandIsDown;
    commandIsDown = down;

    if (!wasDown && down) {
        isCandidate = isArmed && !other;
        return false;
    }
    if (wasDown && down) {
        if (other)
            isCandidate = false;
        return false;
    }
    if (wasDown && !down) {
        if (isArmed && isCandidate && !other) {
            isArmed = false;
            isCandidate = false;
            return true;
        }
        isCandidate = false;
        return false;
    }
    return false;
}

} // namespace quorvik
