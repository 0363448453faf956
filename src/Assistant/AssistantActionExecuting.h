#pragma once

#include <QUrl>

namespace quorvik {

// What the pipeline and the indicator hold to open URLs from Ask answers. Both calls
// are synchronous and answer whether the URL was allowed and the desktop opened it.
class AssistantActionExecuting {
public:
    virtual ~AssistantActionExecuting() = default;

    // An action result's URL: only what the action policy allows.
    virtual bool execute(const QUrl& url) = 0;
    // A source link of an answer (indicator, Ask screen, history): plain web URLs only.
    virtual bool openSource(const QUrl& url) = 0;
};

} // namespace quorvik
