#pragma once

#include "Assistant/RewriteError.h"
#include "Assistant/RewriteStyle.h"
#include "Backend/HttpCancellation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// How the pipeline rewrites text: in a style, or by a transform's prompt. Cancelling
// the handle ends the call with RewriteError::cancelled.
class Rewriting {
public:
    using Result = tl::expected<QString, RewriteError>;

    virtual ~Rewriting() = default;

    virtual QCoro::Task<Result> rewrite(QString text, RewriteStyle style, HttpCancellation cancellation = {}) = 0;
    virtual QCoro::Task<Result> rewrite(QString text, QString prompt, HttpCancellation cancellation = {}) = 0;
};

} // namespace quorvik
