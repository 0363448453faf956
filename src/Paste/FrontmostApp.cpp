#include "Paste/FrontmostApp.h"

#include "Platform/Workspace.h"

namespace quorvik::FrontmostApp {

QString appName(const Workspace& workspace, const QString& appID)
{
    if (const auto name = workspace.applicationName(appID); name && !name->isEmpty())
        return *name;
    return nameFromID(appID);
}

QString nameFromID(const QString& appID)
{
    const QStringList pieces = appID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A domain and a name at the least: two pieces are a file's name and extension as often.
    constexpr qsizetype reverseDomainPieces = 3;
    return pieces.size() >= reverseDomainPieces ? pieces.last() : appID;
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
