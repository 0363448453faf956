/*
 * Tests the command service over a real session bus. Each command is sent as a method call from a
 * separate connection, while the handler given to the service records what ran, so both the reply
 * and the effect are checked. The bus name has one owner at a time and must be free again once the
 * service object is destroyed.
 */
#include "Linux/Desktop/DBusCommandService.h"

#include "support/TestEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QTest>

namespace DBusCommandServiceTests {

using namespace quorvik;

namespace {

// A call as a script or a desktop's shortcut makes it: from a connection of its own.
QDBusMessage call(QDBusConnection& bus, const QString& method)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DBusCommandService::serviceName),
        QLatin1String(DBusCommandService::objectPath), QStringLiteral("com.quorvik.Quorvik"), method);
    // The call's own limit of 5 seconds is shorter than the 10-second wait below, so an unanswered
    // call has become an error reply before the wait gives up.
    QDBusPendingCall pending = bus.asyncCall(message, 5000);
    // Waiting this way keeps the event loop running. The service lives in the same thread and
    // could not answer a caller that blocked it.
    QDBusPendingCallWatcher watcher(pending);
    (void)QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000); // an unfinished call reads as an error
    return pending.reply();
}

} // namespace

class tst_DBusCommandService : public QObject {
    Q_OBJECT
private slots:
    void eachMethodRunsItsCommand_data()
    {
        QTest::addColumn<InstanceCommand>("command");
        QTest::newRow("toggle") << InstanceCommand::toggleRecording;
        QTest::newRow("start") << InstanceCommand::startRecording;
        QTest::newRow("stop") << InstanceCommand::stopRecording;
        QTest::newRow("cancel") << InstanceCommand::cancel;
        QTest::newRow("ask") << InstanceCommand::ask;
        QTest::newRow("show") << InstanceCommand::show;
    }
    void eachMethodRunsItsCommand()
    {
        QFETCH(InstanceCommand, command);
        QList<InstanceCommand> ran;
        {
            // The handler refers to ran, which is declared outside this block and so outlives the
            // service.
            DBusCommandService service([&ran](InstanceCommand c) { ran.append(c); });
            QVERIFY(service.registerOnSessionBus());
            QDBusConnection caller
                = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
            const QDBusMessage reply = call(caller, InstanceCommands::methodName(command));
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            QCOMPARE(ran, QList<InstanceCommand> { command });
            // Nothing but the commands is on offer.
            QCOMPARE(call(caller, QStringLiteral("accept")).type(), QDBusMessage::ErrorMessage);
            // Still one: the rejected call did not reach the handler.
            QCOMPARE(ran.size(), 1);
        }
        // Connections are kept by name, and the next row would get this one back if it stayed. The
        // caller object went with the block, so nothing holds the connection open any more.
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        // Gone with the object: the name is free for the next program.
        DBusCommandService next([](InstanceCommand) {});
        QVERIFY(next.registerOnSessionBus());
    }

    void aSecondOwnerOfTheNameIsRefused()
    {
        DBusCommandService first([](InstanceCommand) {});
        QVERIFY(first.registerOnSessionBus());
        // A bus name belongs to a connection, so a rival has to ask from one of its own.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(!other.registerService(QLatin1String(DBusCommandService::serviceName)));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DBusCommandService)

} // namespace DBusCommandServiceTests

#include "tst_DBusCommandService.moc"
