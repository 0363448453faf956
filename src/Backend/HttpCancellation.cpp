#include "Backend/HttpCancellation.h"

namespace quorvik {

void HttpCancellationState::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

} // namespace quorvik
