#pragma once

#include "Assistant/Reports/PasteTargetReportBody.h"

namespace quorvik {

// Fire and forget: hands one paste's target description to the backend.
class PasteTargetReporting {
public:
    virtual ~PasteTargetReporting() = default;

    virtual void report(const PasteTargetReportBody& body) = 0;
};

} // namespace quorvik
