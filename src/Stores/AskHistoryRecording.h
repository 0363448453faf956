#pragma once

#include "Assistant/AssistantResult.h"

#include <QString>

namespace quorvik {

// How the pipeline records an Ask result: returns at once, reports nothing.
class AskHistoryRecording {
public:
    virtual ~AskHistoryRecording() = default;
    virtual void record(const QString& question, const AssistantResult& result) = 0;
};

} // namespace quorvik
