/*
 * Puts URLs through the executor's two entry points, execute for actions and openSource for answer
 * links, each with its own gate. A fake workspace records what gets through and a log capture
 * records what is written. A refused URL must leave the workspace untouched and produce one log
 * line that gives its scheme and length only. A URL that passes the gate is handed on, and the
 * workspace's own answer becomes the return value.
 */
#include "Assistant/AssistantActionExecutor.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTest>

namespace AssistantActionExecutorTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_AssistantActionExecutor : public QObject {
    Q_OBJECT
private slots:
    void gatesAndRefusalLines_data()
    {
        QTest::addColumn<bool>("action");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("line");
        // The first arg fills %1 with the scheme, or "none" when the URL has no scheme, and the
        // second fills %2 with the length of the whole URL, query included.
        const QString action = QStringLiteral("Blocked assistant action URL (scheme=%1, %2 chars)");
        const QString source = QStringLiteral("Blocked unsafe answer source URL (scheme=%1, %2 chars)");
        QTest::newRow("allowed action") << true << "https://www.youtube.com/results?search_query=secret" << true
                                        << QString();
        QTest::newRow("refused action") << true << "https://evil.example/results?search_query=secret" << false
                                        << action.arg("https").arg(48);
        QTest::newRow("http action") << true << "http://www.youtube.com/results?search_query=secret" << false
                                     << action.arg("http").arg(50);
        QTest::newRow("scheme-less action")
            << true << "/results?search_query=secret" << false << action.arg("none").arg(28);
        // The same address that is refused as an action above is opened as a source, because plain
        // http is enough for a source link.
        QTest::newRow("http source") << false << "http://www.youtube.com/results?search_query=secret" << true
                                     << QString();
        QTest::newRow("javascript source")
            << false << "javascript:alert('secret')" << false << source.arg("javascript").arg(26);
        QTest::newRow("file source") << false << "file:///home/secret" << false << source.arg("file").arg(19);
    }
    void gatesAndRefusalLines()
    {
        QFETCH(bool, action);
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QFETCH(QString, line);
        FakeWorkspace workspace;
        AssistantActionExecutor executor(workspace);
        LogCapture log;
        const QUrl parsed(url);
        QCOMPARE(action ? executor.execute(parsed) : executor.openSource(parsed), opens);
        QCOMPARE(workspace.opened, opens ? QList { parsed } : QList<QUrl>());
        QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList { line });
        // Each row hides the word "secret" in its query, script or path, so finding it in the log
        // means part of the URL leaked.
        QVERIFY(!log.joined().contains(QStringLiteral("secret"))); // no URL in any log
    }

    void workspaceAnswerPassesThrough()
    {
        FakeWorkspace workspace;
        // The workspace now declines what it is given. Two recorded URLs show that both passed
        // their gates, so the false comes from the workspace, and that kind of refusal logs
        // nothing.
        workspace.accepts = false;
        AssistantActionExecutor executor(workspace);
        LogCapture log;
        QVERIFY(!executor.execute(QUrl(QStringLiteral("https://www.amazon.com/s?k=kettle"))));
        QVERIFY(!executor.openSource(QUrl(QStringLiteral("https://quorvik.example/"))));
        QCOMPARE(workspace.opened.size(), 2);
        QVERIFY(log.lines().isEmpty());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AssistantActionExecutor)

} // namespace AssistantActionExecutorTests

#include "tst_AssistantActionExecutor.moc"
