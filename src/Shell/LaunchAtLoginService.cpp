/*
 * Keeps a cached flag in step with the system's login item. setEnabled sends the request and then
 * calls refresh, which rereads the status and emits isEnabledChanged only when the flag differs.
 */
#include "Shell/LaunchAtLoginService.h"

#include "Logging/Logger.h"

namespace quorvik {

namespace {

const Logger& launchAtLoginLog()
{
    static const Logger logger(LogCategory::launchAtLogin);
    return logger;
}

} // namespace

LaunchAtLoginService::LaunchAtLoginService(LoginItem& item, QObject* parent)
    : QObject(parent)
    , m_item(item)
{
    refresh();
}

void LaunchAtLoginService::setEnabled(bool enabled)
{
    const tl::expected<void, QString> result = enabled ? m_item.registerItem() : m_item.unregisterItem();
    // Whatever the request said, the switch shows what the system now holds.
    refresh();
    if (result)
        launchAtLoginLog().info("Launch at login: %1", m_isEnabled ? "enabled" : "disabled");
    else
        launchAtLoginLog().error("Toggle failed: %1", result.error());
}

void LaunchAtLoginService::refresh()
{
    // Any other status counts as off, requiresApproval included, so a registration that still
    // awaits approval leaves the switch off.
    const bool enabled = m_item.status() == LoginItem::Status::enabled;
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    emit isEnabledChanged(enabled);
}

} // namespace quorvik
