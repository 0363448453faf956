#include "Account/UsagePlan.h"

#include "Account/PostgrestTimestamp.h"

namespace quorvik {

std::optional<QDateTime> UsagePlan::resetDate() const
{
    // The backend's timestamp reader accepts exactly the two internet date-time forms
    // (without and with a fraction), each with Z or an offset.
    return PostgrestTimestamp::parse(resetsAt);
}

} // namespace quorvik
