/*
 * Exports a handful of methods on the D-Bus session bus and turns each call into an
 * InstanceCommand for the function given at construction. registerOnSessionBus must succeed before
 * calls can arrive, and m_registered makes the destructor undo exactly that. The slots all go
 * through accept, which checks the caller's user before it runs anything.
 */
#include "Linux/Desktop/DBusCommandService.h"

#include "Logging/Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include <unistd.h>

namespace quorvik {

namespace {

const Logger& commandsLog()
{
    static const Logger logger(LogCategory::app);
    return logger;
}

} // namespace

DBusCommandService::DBusCommandService(std::function<void(InstanceCommand)> run, QObject* parent)
    : QObject(parent)
    , m_run(std::move(run))
{
}

DBusCommandService::~DBusCommandService()
{
    // Without this check, an instance that failed to register would try to release a name and path
    // it never took.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(objectPath));
    bus.unregisterService(QLatin1String(serviceName));
}

bool DBusCommandService::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        commandsLog().info("No session bus: the commands are reachable through `quorvik --toggle-recording` only");
        return false;
    }
    // Only slots marked Q_SCRIPTABLE are exported, so other slots and signals stay off the bus.
    // The object goes up before the name is taken, so a caller who finds the name also finds the
    // object.
    if (!bus.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportScriptableSlots)) {
        commandsLog().error("Could not put the commands on the session bus");
        return false;
    }
    if (!bus.registerService(QLatin1String(serviceName))) {
        // Undone so that a failed registration leaves nothing behind.
        bus.unregisterObject(QLatin1String(objectPath));
        commandsLog().error(
            "Could not take the name %1 on the session bus: %2", QLatin1String(serviceName), bus.lastError().message());
        return false;
    }
    m_registered = true;
    commandsLog().info("The commands answer on the session bus as %1", QLatin1String(serviceName));
    return true;
}

void DBusCommandService::accept(InstanceCommand command)
{
    // False when a slot is called directly inside the program; there is no sender to check then.
    if (calledFromDBus()) {
        // The bus tells who sent the call; a bus open to other users must not let them
        // start a recording of this one's microphone.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        // A failed lookup counts as a refusal too: the command runs only when the bus names this
        // very user.
        if (!uid.isValid() || uid.value() != ::getuid()) {
            commandsLog().error(
                "Refused %1 from another user on the session bus", InstanceCommands::methodName(command));
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Quorvik may call it"));
            return;
        }
    }
    commandsLog().info("The session bus asked for %1", InstanceCommands::option(command));
    if (m_run)
        m_run(command);
}

// The slot's name is the method name on the bus, hence its capital; renaming it changes the
// interface scripts call.
void DBusCommandService::ToggleRecording()
{
    accept(InstanceCommand::toggleRecording);
}

void DBusCommandService::StartRecording()
{
    accept(InstanceCommand::startRecording);
}

void DBusCommandService::StopRecording()
{
    accept(InstanceCommand::stopRecording);
}

void DBusCommandService::Cancel()
{
    accept(InstanceCommand::cancel);
}

void DBusCommandService::Ask()
{
    accept(InstanceCommand::ask);
}

void DBusCommandService::Show()
{
    accept(InstanceCommand::show);
}

} // namespace quorvik
