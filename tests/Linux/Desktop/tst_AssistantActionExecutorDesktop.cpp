#include "Assistant/AssistantActionExecutor.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "support/StandInProgram.h"
#include "support/TestEntry.h"

#include <QTest>

namespace AssistantActionExecutorDesktopTests {

using namespace quorvik;
using quorvik::test::StandInPrograms;

// The executor over the real desktop: QDesktopServices runs the xdg-open that is first
// on PATH, here a stand-in that records its argument.
class tst_AssistantActionExecutorDesktop : public QObject {
    Q_OBJECT
private slots:
    void allowedActionReachesXdgOpenOnceRefusedNever()
    {
        StandInPrograms programs;
        programs.add(QStringLiteral("xdg-open"));
        DesktopWorkspace workspace;
        AssistantActionExecutor executor(workspace);

        QVERIFY(!executor.execute(QUrl(QStringLiteral("https://evil.example/results?search_query=x"))));
        QVERIFY(!executor.openSource(QUrl(QStringLiteral("file:///etc/passwd"))));
        const QUrl allowed(QStringLiteral("https://www.youtube.com/results?search_query=lo-fi%20beats"));
        QVERIFY(executor.execute(allowed));
        // A record line is the program's name and its argument. The URL is expected fully encoded,
        // so the space in the query stays %20.
        const QStringList expected { QStringLiteral("xdg-open ") + allowed.toString(QUrl::FullyEncoded) };
        QTRY_COMPARE(programs.record(), expected);
        // Nothing else arrives later.
        QVERIFY(executor.openSource(QUrl(QStringLiteral("https://quorvik.example/source"))));
        QTRY_COMPARE(programs.record().size(), 2);
        QCOMPARE(programs.record().first(), expected.first());
        QCOMPARE(programs.record().last(), QStringLiteral("xdg-open https://quorvik.example/source"));
    }
};

QUORVIK_TEST_MAIN(tst_AssistantActionExecutorDesktop)

} // namespace AssistantActionExecutorDesktopTests

#include "tst_AssistantActionExecutorDesktop.moc"
