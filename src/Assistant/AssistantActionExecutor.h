#pragma once

#include "Assistant/AssistantActionExecuting.h"
#include "Platform/Workspace.h"

namespace quorvik {

// Opens URLs on the assistant's behalf through the workspace, each behind its gate;
// a refusal is logged by scheme and length, never with the URL. Main thread.
class AssistantActionExecutor : public AssistantActionExecuting {
public:
    explicit AssistantActionExecutor(Workspace& workspace);

    bool execute(const QUrl& url) override;
    bool openSource(const QUrl& url) override;

private:
    Workspace& m_workspace;
};

} // namespace quorvik
