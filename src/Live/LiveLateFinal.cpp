/*
 * Grades a late final by two tests in order: missing or empty text gives none, then aiProcessed()
 * separates verified from unverified.
 */
#include "Live/LiveLateFinal.h"

namespace quorvik::LiveLateFinalPolicy {

Recovery recovery(const std::optional<LiveLateFinal>& lateFinal)
{
    if (!lateFinal || lateFinal->final.text.isEmpty())
        return Recovery::none;
    if (lateFinal->final.aiProcessed())
        return Recovery::verifiedText;
    return Recovery::unverifiedText;
}

} // namespace quorvik::LiveLateFinalPolicy
