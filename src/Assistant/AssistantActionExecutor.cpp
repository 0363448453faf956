/*
 * Opens URLs from answers through the workspace, each entry point behind its own check:
 * AssistantActionPolicy for actions, SafeWebURL for sources. A refused URL is logged and returns
 * false without reaching the workspace; otherwise the workspace's result is returned.
 */
#include "Assistant/AssistantActionExecutor.h"

#include "Assistant/AssistantActionPolicy.h"
#include "Assistant/SafeWebURL.h"
#include "Backend/LogRedaction.h"
#include "Logging/Logger.h"

namespace quorvik {

namespace {

const Logger& assistantActionLog()
{
    static const Logger logger(LogCategory::assistantAction);
    return logger;
}

// Logs the scheme, passed through LogRedaction, and the encoded length, but not the URL itself.
// `format` needs %1 for the scheme and %2 for the length; an empty scheme is handed on as nullopt.
void logRefusal(const char* format, const QUrl& url)
{
    const QString scheme = url.scheme();
    assistantActionLog().error(QString::fromLatin1(format),
        LogRedaction::codeField(scheme.isEmpty() ? std::nullopt : std::optional<QString>(scheme)),
        qint64(url.toString(QUrl::FullyEncoded).size()));
}

} // namespace

AssistantActionExecutor::AssistantActionExecutor(Workspace& workspace)
    : m_workspace(workspace)
{
}

bool AssistantActionExecutor::execute(const QUrl& url)
{
    if (!AssistantActionPolicy::allows(url)) {
        logRefusal("Blocked assistant action URL (scheme=%1, %2 chars)", url);
        return false;
    }
    return m_workspace.openURL(url);
}

bool AssistantActionExecutor::openSource(const QUrl& url)
{
    if (!SafeWebURL::isValid(url)) {
        logRefusal("Blocked unsafe answer source URL (scheme=%1, %2 chars)", url);
        return false;
    }
    return m_workspace.openURL(url);
}

} // namespace quorvik
