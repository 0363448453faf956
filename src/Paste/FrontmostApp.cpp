#include "Paste/FrontmostApp.h"

#include "Platform/Workspace.h"

namespace quorvik::FrontmostApp {

QString appName(const Workspace& workspace, const QString& appID)
{
    if (const auto name = workspace.applicationName(appID); name && !name->isEmpty())
        return *name;
    const QStringList pieces = appID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? appID : pieces.last();
}

namespace {
std::optional<QString> titleOf(const Workspace& workspace, const std::optional<Workspace::FrontmostApplication>& front)
{
    if (!front || front->windowID == 0)
        return std::nullopt;
    auto title = workspace.windowTitle(front->windowID);
    if (!title || title->isEmpty())
        return std::nullopt;
    return title;
}
} // namespace

std::optional<QString> windowTitle(const Workspace& workspace)
{
    return titleOf(workspace, workspace.frontmostApplication());
}

std::optional<QString> windowTitle(const Workspace& workspace, const std::optional<QString>& appID)
{
    const auto front = workspace.frontmostApplication();
    if (!front || !appID || front->id != appID)
        return std::nullopt;
    return titleOf(workspace, front);
}

} // namespace quorvik::FrontmostApp
