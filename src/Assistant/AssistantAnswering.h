/*
 * Asking is an abstract coroutine call: the caller awaits one task and receives either a result or
 * an error as a value.
 */
#pragma once

#include "Assistant/AssistantError.h"
#include "Assistant/AssistantResult.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// Answers one spoken (already transcribed) question.
class AssistantAnswering {
public:
    virtual ~AssistantAnswering() = default;

    [[nodiscard]] virtual QCoro::Task<tl::expected<AssistantResult, AssistantError>> ask(QString question) = 0;
};

} // namespace quorvik
