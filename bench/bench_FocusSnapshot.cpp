// The focus snapshot taken on the main thread just before every dictation paste, on
// the session's accessibility bus against the Qt paste target and a GTK 3 entry: a
// reader that has seen the field's focus event, one that has not (it walks the
// window for the focus), the first snapshot after the focus moved to another program,
// the paste that follows a snapshot, and a target whose event loop is blocked (a few
// 20 ms time-outs at most). Each figure counts the method calls sent on the
// accessibility bus (goal: at most 11 a snapshot) and times the snapshot (goal: the
// worst under 15 ms). Run inside scripts/testenv.
#include "AtSpiCallCounter.h"
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/PasteService.h"
#include "support/PasteTargetProcess.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

constexpr int callGoal = 11;
constexpr double worstGoalMs = 15;

struct Figures {
    double median = 0;
    double worst = 0;
    double calls = 0; // a run, on average
    int mostCalls = 0;
    QString byMember;
};

Figures measure(int runs, const std::function<void()>& work)
{
    QList<double> ms;
    Figures f;
    QMap<QString, int> members;
    int calls = 0;
    for (int i = 0; i < runs; ++i) {
        AtSpiCallCounter::reset();
        QElapsedTimer timer;
        timer.start();
        work();
        ms.append(timer.nsecsElapsed() / 1e6);
        const int sent = AtSpiCallCounter::total();
        calls += sent;
        f.mostCalls = std::max(f.mostCalls, sent);
        const auto counted = AtSpiCallCounter::byMember();
        for (auto it = counted.begin(); it != counted.end(); ++it)
            members[it.key()] += it.value();
    }
    std::sort(ms.begin(), ms.end());
    f.median = ms.at(ms.size() / 2);
    f.worst = ms.last();
    f.calls = double(calls) / runs;
    f.byMember = AtSpiCallCounter::summary(members, runs);
    return f;
}

void report(const char* what, const Figures& f, bool goals = true)
{
    const bool within = f.mostCalls <= callGoal && f.worst < worstGoalMs;
    qInfo("%s: median %.2f ms, worst %.2f ms; %.1f calls a run, at most %d (%s)%s", what, f.median, f.worst, f.calls,
        f.mostCalls, qPrintable(f.byMember), goals ? (within ? " ok" : " OVER") : "");
}

QString gtkTarget()
{
    return QStringLiteral(QUORVIK_SOURCE_DIR "/tests/data/gtk-target.py");
}

} // namespace

class bench_FocusSnapshot : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PasteTargetProcess> start(const QString& program)
    {
        auto process = std::make_unique<PasteTargetProcess>(program);
        if (!process->start())
            return nullptr;
        const qint64 pid = process->pid();
        if (!QTest::qWaitFor(
                [&] {
                    const auto front = workspace.frontmostApplication();
                    return front && front->processID == pid;
                },
                10000))
            return nullptr;
        return process;
    }

    void snapshots(const char* toolkit, PasteTargetProcess& process, const QString& text, qint64 units)
    {
        QVERIFY(process.setField(text));
        {
            // Created after the field took the focus: no focus event reaches it.
            AtSpiAccessibilityReader reader;
            QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == units, 10000);
            const Figures f = measure(200, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
            report(qPrintable(QStringLiteral("%1, no focus event seen").arg(toolkit)), f);
        }
        {
            AtSpiAccessibilityReader reader;
            reader.setTimeout(FocusedEditableProbe::messageTimeout);
            const Figures first = measure(1, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
            report(qPrintable(QStringLiteral("%1, a fresh reader's first snapshot").arg(toolkit)), first, false);
        }
    }

private slots:
    void initTestCase()
    {
        target = start(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(target, "the paste target did not come up with the focus");
    }

    void qtTarget() { snapshots("Qt line edit", *target, QStringLiteral("hello 👋"), 8); }

    // The focus moves inside the target: the reader has the field's focus event.
    void afterFocusEvent()
    {
        AtSpiAccessibilityReader reader;
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        QCOMPARE(target->ask("focus button"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(
            FocusedEditableProbe::snapshot(workspace, &reader).focus == EditableFocus::notEditable, 10000);
        QCOMPARE(target->ask("focus line"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 8, 10000);
        const Figures f = measure(200, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
        report("Qt line edit, after its focus event", f);
    }

    // The first snapshot once another program has the focus, then back.
    void afterProgramSwitch()
    {
        AtSpiAccessibilityReader reader;
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 8, 10000);
        auto gtk = start(gtkTarget());
        QVERIFY2(gtk, "the GTK window did not come up with the focus");
        QTRY_VERIFY_WITH_TIMEOUT(
            FocusedEditableProbe::snapshot(workspace, &reader).focus == EditableFocus::editable, 10000);
        gtk.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
        const Figures back = measure(1, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
        report("Qt line edit, first snapshot after another program had the focus", back);
    }

    void gtkEntry()
    {
        auto gtk = start(gtkTarget());
        QVERIFY2(gtk, "the GTK window did not come up with the focus");
        snapshots("GTK entry", *gtk, QStringLiteral("hello 👋"), 8);
        gtk.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
    }

    // A dictation's reads: the snapshot, then the paste's own (the keys to send).
    void snapshotThenPaste()
    {
        AtSpiAccessibilityReader reader;
        X11Pasteboard pasteboard;
        X11KeystrokeSender keys;
        PasteService service { pasteboard, keys, workspace, [] { return true; } };
        service.setAccessibilityReader(&reader);
        QVERIFY(target->setField(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 0, 10000);
        QList<int> pasteCalls;
        const Figures f = measure(10, [&] {
            const auto snapshot = QCoro::waitFor(service.focusedPasteSnapshot());
            const int before = AtSpiCallCounter::total();
            QVERIFY(QCoro::waitFor(service.pasteWithOutcome(QStringLiteral("x"), {}, false, 150ms)).eventWasPosted());
            pasteCalls.append(AtSpiCallCounter::total() - before);
            QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        });
        std::sort(pasteCalls.begin(), pasteCalls.end());
        qInfo("snapshot and paste: %.1f calls a dictation (%s), the paste's own %d to %d", f.calls,
            qPrintable(f.byMember), pasteCalls.first(), pasteCalls.last());
    }

    // What the toolkit counts offsets in: 8 for UTF-16 units, 7 for characters.
    void toolkitUnits()
    {
        AtSpiAccessibilityReader reader;
        reader.setTimeout(FocusedEditableProbe::messageTimeout);
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        const auto snapshot = FocusedEditableProbe::snapshot(workspace, &reader);
        QVERIFY(snapshot.element);
        qInfo("\"hello 👋\" (8 UTF-16 units, 7 characters): the toolkit reports %lld, the reader %lld",
            reader.reportedCharacterCount(snapshot.element).value_or(-1), snapshot.characterCount.value_or(-1));
    }

    // A reader that has seen no focus event must look for the focus in the window.
    void focusWalk()
    {
        int walked = 0;
        const Figures f = measure(20, [&] {
            AtSpiAccessibilityReader fresh;
            auto app = fresh.application(target->pid());
            QVERIFY(app);
            fresh.setTimeout(FocusedEditableProbe::messageTimeout);
            QVERIFY(fresh.focusedElement(*app));
            walked = fresh.lastFocusWalkLength();
        });
        report(qPrintable(QStringLiteral("focus walk of %1 elements").arg(walked)), f, false);
    }

    void blockedTarget()
    {
        AtSpiAccessibilityReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount == 8, 10000);
        QCOMPARE(target->ask("block 20000"), "ok");
        const Figures f = measure(10, [&] { FocusedEditableProbe::snapshot(workspace, &reader); });
        report("a blocked target (time-out 20 ms a message)", f, false);
    }

private:
    DesktopWorkspace workspace;
    std::unique_ptr<PasteTargetProcess> target;
};

QTEST_MAIN(bench_FocusSnapshot)
#include "bench_FocusSnapshot.moc"
