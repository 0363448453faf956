/*
 * Checks how launch arguments, InstanceCommand values and the text lines one launch sends to the
 * running program map onto each other. The table test gives argument lists to fromArguments and
 * expects one command, or nullopt when the list does not name exactly one. The loop test then
 * takes each command out through requestLine and option and back through the two parsers, so the
 * writing and reading sides cannot drift apart unnoticed.
 */
#include "Shell/InstanceCommand.h"

#include "support/TestEntry.h"

#include <QTest>

namespace InstanceCommandTests {

using namespace quorvik;

class tst_InstanceCommand : public QObject {
    Q_OBJECT
private slots:
    void aLaunchNamesOneCommandOrNone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<InstanceCommand>>("expected");
        // An empty list is a valid launch and means show; it must stay apart from nullopt, which
        // the rows below expect for arguments that are not understood.
        QTest::newRow("none: the window") << QStringList() << std::optional(InstanceCommand::show);
        QTest::newRow("show") << QStringList { QStringLiteral("--show") } << std::optional(InstanceCommand::show);
        QTest::newRow("toggle") << QStringList { QStringLiteral("--toggle-recording") }
                                << std::optional(InstanceCommand::toggleRecording);
        QTest::newRow("start") << QStringList { QStringLiteral("--start-recording") }
                               << std::optional(InstanceCommand::startRecording);
        QTest::newRow("stop") << QStringList { QStringLiteral("--stop-recording") }
                              << std::optional(InstanceCommand::stopRecording);
        QTest::newRow("cancel") << QStringList { QStringLiteral("--cancel") } << std::optional(InstanceCommand::cancel);
        QTest::newRow("ask") << QStringList { QStringLiteral("--ask") } << std::optional(InstanceCommand::ask);
        QTest::newRow("unknown") << QStringList { QStringLiteral("--record") } << std::optional<InstanceCommand>();
        QTest::newRow("one dash") << QStringList { QStringLiteral("-toggle-recording") }
                                  << std::optional<InstanceCommand>();
        QTest::newRow("a file name") << QStringList { QStringLiteral("notes.txt") } << std::optional<InstanceCommand>();
        // Both options are valid alone, yet together they give nullopt: neither the first nor the
        // last one wins.
        QTest::newRow("two commands") << QStringList { QStringLiteral("--start-recording"), QStringLiteral("--cancel") }
                                      << std::optional<InstanceCommand>();
        QTest::newRow("help") << QStringList { QStringLiteral("--help") } << std::optional<InstanceCommand>();
    }
    void aLaunchNamesOneCommandOrNone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<InstanceCommand>, expected);
        QCOMPARE(InstanceCommands::fromArguments(arguments), expected);
    }

    // The line a launch sends is the one the running program reads back; the window's
    // stays the line older launches send.
    void everyCommandCrossesTheSocketAsItself()
    {
        // The list is written by hand, so a new enumerator is covered here once it is added to it.
        for (InstanceCommand command :
            { InstanceCommand::show, InstanceCommand::toggleRecording, InstanceCommand::startRecording,
                InstanceCommand::stopRecording, InstanceCommand::cancel, InstanceCommand::ask }) {
            const QByteArray line = InstanceCommands::requestLine(command);
            QVERIFY(line.endsWith('\n'));
            QCOMPARE(InstanceCommands::fromRequestLine(line), std::optional(command));
            QCOMPARE(InstanceCommands::fromArguments({ InstanceCommands::option(command) }), std::optional(command));
            QVERIFY(InstanceCommands::usage().contains(InstanceCommands::option(command)));
        }
        // Pinned as literal text because it does not follow the option's name: show is --show on
        // the command line but reopen on the socket.
        QCOMPARE(InstanceCommands::requestLine(InstanceCommand::show), QByteArray("reopen\n"));
        // Without the closing newline the text does not count as a request.
        QCOMPARE(InstanceCommands::fromRequestLine("toggle-recording"), std::optional<InstanceCommand>());
        // The dashed spelling belongs to the command line; on the socket it is refused even with
        // its newline.
        QCOMPARE(InstanceCommands::fromRequestLine("--cancel\n"), std::optional<InstanceCommand>());
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_InstanceCommand)

} // namespace InstanceCommandTests

#include "tst_InstanceCommand.moc"
