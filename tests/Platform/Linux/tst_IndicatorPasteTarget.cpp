#include "Indicator/IndicatorController.h"
#include "Paste/FocusedEditableProbe.h"
#include "Platform/Linux/AtSpiAccessibilityReader.h"
#include "Platform/Linux/DesktopWorkspace.h"
#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvik;
using namespace quorvik::test;

// The indicator's paste target on the real desktop: the paste test program, found
// through its window and its desktop entry, with its focus read over the
// accessibility bus.
class tst_IndicatorPasteTarget : public QObject {
    Q_OBJECT
private:
    // One polling tick, as the panel's timer would give it every 0.05 s.
    void tick()
    {
        QTest::qWait(50);
        polling->elapse();
    }

private slots:
    void initTestCase()
    {
        // A desktop entry for the program, with an icon file: the icon comes from there.
        QVERIFY(data.isValid());
        QDir(data.path()).mkpath(QStringLiteral("applications"));
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(QColor(0, 90, 255));
        const QString iconPath = data.filePath(QStringLiteral("target.png"));
        QVERIFY(icon.save(iconPath));
        QFile entry(data.filePath(QStringLiteral("applications/quorvik_paste_target.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(
            "[Desktop Entry]\nType=Application\nName=Paste Target\nExec=true\nIcon=" + iconPath.toUtf8() + "\n");
        entry.close();
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        workspace = std::make_unique<DesktopWorkspace>();
        QVERIFY(reader.isAvailable());

        target = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(target->start(), "the paste target did not come up with the focus");
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace->frontmostApplication() && workspace->frontmostApplication()->processID == target->pid(), 10000);

        auto panel = std::make_unique<FakeIndicatorPanel>();
        this->panel = panel.get();
        controller = std::make_unique<IndicatorController>(
            *defaults, std::move(panel), sleep.sleep(), [this](IndicatorController::Timer which) {
                auto timer = std::make_unique<ManualContinuousTimer>();
                if (which == IndicatorController::Timer::positionPolling)
                    polling = timer.get();
                return timer;
            });
        controller->pasteTargetMonitor().useDesktop(*workspace, &reader);
    }

    void aFocusedLineEditWidensTheProcessingPanel()
    {
        controller->show(IndicatorState::simple(IndicatorState::Kind::processing));
        QDeadlineTimer deadline(10000);
        while (!controller->pasteTarget() && !deadline.hasExpired())
            tick();
        QVERIFY(controller->pasteTarget());
        QCOMPARE(controller->pasteTarget()->appID, QStringLiteral("quorvik_paste_target"));
        QCOMPARE(controller->pasteTarget()->name, QStringLiteral("Paste Target"));
        QVERIFY(!controller->pasteTarget()->icon.isNull());
        QCOMPARE(panel->frame().width(), 67);
    }

    void focusOnAButtonRemovesIt()
    {
        QVERIFY(controller->pasteTarget());
        QCOMPARE(target->ask("focus button"), "ok");
        // Once the accessibility bus itself tells of the button, the cached probe ages
        // out within 0.2 s and the next tick drops the target.
        QTRY_COMPARE_WITH_TIMEOUT(
            FocusedEditableProbe::inspect(reader, target->pid(), false).focus, EditableFocus::notEditable, 10000);
        QElapsedTimer since;
        since.start();
        while (controller->pasteTarget() && since.elapsed() < 5000)
            tick();
        qInfo() << "target dropped" << since.elapsed() << "ms after the bus saw the button";
        QVERIFY(!controller->pasteTarget());
        // 0.2 s of cache and one 0.05 s tick, with room for a loaded machine's ticks.
        QVERIFY(since.elapsed() <= 200 + 50 + 150);
        QCOMPARE(panel->frame().width(), 52);
    }

    void cleanupTestCase()
    {
        controller.reset();
        target.reset();
    }

private:
    QTemporaryDir data;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    ManualSleep sleep;
    AtSpiAccessibilityReader reader;
    std::unique_ptr<DesktopWorkspace> workspace;
    std::unique_ptr<PasteTargetProcess> target;
    FakeIndicatorPanel* panel = nullptr;
    ManualContinuousTimer* polling = nullptr;
    std::unique_ptr<IndicatorController> controller;
};

QUORVIK_TEST_MAIN(tst_IndicatorPasteTarget)
#include "tst_IndicatorPasteTarget.moc"
