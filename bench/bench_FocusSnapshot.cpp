// The focus snapshot taken on the main thread just before every dictation paste, on
// the session's accessibility bus against the Qt paste target: a responsive target
// (budget 10 ms), the walk for the focus when no focus event was seen yet, and a
// target whose event loop is blocked (a few 20 ms time-outs at most). Run inside
// scripts/testenv.
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Paste/FocusedEditableProbe.h"
#include "support/PasteTargetProcess.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

using namespace quorvik;
using namespace quorvik::test;

namespace {

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures measure(int runs, const std::function<void()>& work)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return { ms.at(ms.size() / 2), ms.last() };
}

} // namespace

class bench_FocusSnapshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        target = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY(target->start());
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
    }

    void responsiveTarget()
    {
        AtSpiAccessibilityReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 8, 10000);
        const Figures f = measure(200, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
        qInfo("snapshot of a responsive target: median %.2f ms, worst %.2f ms (budget 10 ms)", f.median, f.worst);
    }

    // A reader that has seen no focus event must look for the focus in the window.
    void focusWalk()
    {
        const Figures f = measure(20, [&] {
            AtSpiAccessibilityReader fresh;
            auto app = fresh.application(target->pid());
            QVERIFY(app);
            fresh.setTimeout(FocusedEditableProbe::messageTimeout);
            QVERIFY(fresh.focusedElement(*app));
            walked = fresh.lastFocusWalkLength();
        });
        qInfo("focus walk: %d elements, median %.2f ms, worst %.2f ms", walked, f.median, f.worst);
    }

    // What the toolkit counts offsets in: 8 for UTF-16 units, 7 for characters.
    void toolkitUnits()
    {
        AtSpiAccessibilityReader reader;
        reader.setTimeout(FocusedEditableProbe::messageTimeout);
        const auto snapshot = FocusedEditableProbe::snapshot(workspace, &reader);
        QVERIFY(snapshot.element);
        qInfo("\"hello 👋\" (8 UTF-16 units, 7 characters): the toolkit reports %lld, the reader %lld",
            reader.reportedCharacterCount(snapshot.element).value_or(-1), snapshot.characterCount.value_or(-1));
    }

    void blockedTarget()
    {
        AtSpiAccessibilityReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 8, 10000);
        QCOMPARE(target->ask("block 20000"), "ok");
        const Figures f = measure(10, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
        qInfo("snapshot of a blocked target: median %.2f ms, worst %.2f ms (time-out 20 ms a message)", f.median,
            f.worst);
    }

private:
    DesktopWorkspace workspace;
    std::unique_ptr<PasteTargetProcess> target;
    int walked = 0;
};

QTEST_MAIN(bench_FocusSnapshot)
#include "bench_FocusSnapshot.moc"
