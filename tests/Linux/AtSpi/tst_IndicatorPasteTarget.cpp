#include "Indicator/IndicatorController.h"
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/PasteService.h"
#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace IndicatorPasteTargetTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The desktop's reader, counting the calls made through it, and those made while a
// paste's target had yet to fetch the text.
class WatchedReader : public AccessibilityReader {
public:
    WatchedReader(AccessibilityReader& inner, Pasteboard& pasteboard)
        : m_inner(inner)
        , m_pasteboard(pasteboard)
    {
        m_inner.onFocusChange = [this] {
            if (onFocusChange)
                onFocusChange();
        };
    }
    ~WatchedReader() override { m_inner.onFocusChange = nullptr; }

    int calls = 0;
    QStringList whileFetching;

    bool isAvailable() override { return m_inner.isAvailable(); }
    bool reportsFocusChanges() const override { return m_inner.reportsFocusChanges(); }
    quint64 focusNewsHeard() const override { return m_inner.focusNewsHeard(); }
    void setTimeout(std::chrono::milliseconds timeout) override { m_inner.setTimeout(timeout); }
    Result<Element> application(qint64 pid) override
    {
        note("application");
        return m_inner.application(pid);
    }
    Result<Element> focusedElement(const Element& a) override
    {
        note("focusedElement");
        return m_inner.focusedElement(a);
    }
    Result<Element> focusedWindow(const Element& a) override
    {
        note("focusedWindow");
        return m_inner.focusedWindow(a);
    }
    Result<QString> role(const Element& e) override
    {
        note("role");
        return m_inner.role(e);
    }
    Result<bool> isTextSettable(const Element& e) override
    {
        note("isTextSettable");
        return m_inner.isTextSettable(e);
    }
    Result<qint64> characterCount(const Element& e) override
    {
        note("characterCount");
        return m_inner.characterCount(e);
    }
    Result<qint64> reportedCharacterCount(const Element& e) override
    {
        note("reportedCharacterCount");
        return m_inner.reportedCharacterCount(e);
    }
    Result<Range> selectedRange(const Element& e) override
    {
        note("selectedRange");
        return m_inner.selectedRange(e);
    }
    FieldMetrics fieldMetrics(const Element& e) override
    {
        note("fieldMetrics");
        return m_inner.fieldMetrics(e);
    }
    Result<QString> text(const Element& e) override
    {
        note("text");
        return m_inner.text(e);
    }
    Result<QString> selectedText(const Element& e) override
    {
        note("selectedText");
        return m_inner.selectedText(e);
    }
    bool setSelectedRange(const Element& e, Range range) override
    {
        note("setSelectedRange");
        return m_inner.setSelectedRange(e, range);
    }
    Result<Element> parent(const Element& e) override
    {
        note("parent");
        return m_inner.parent(e);
    }
    Result<QString> documentURL(const Element& e) override
    {
        note("documentURL");
        return m_inner.documentURL(e);
    }
    bool sameElement(const Element& a, const Element& b) override { return m_inner.sameElement(a, b); }

private:
    // Before the call: one made while the target fetches waits for it.
    void note(const char* name)
    {
        ++calls;
        if (m_pasteboard.fetchPending())
            whileFetching << QString::fromLatin1(name);
    }

    AccessibilityReader& m_inner;
    Pasteboard& m_pasteboard;
};

// A paste as the program makes it: our clipboard answered by its own thread, the keys
// through XTest, into whatever window has the focus.
struct DesktopPaste {
    explicit DesktopPaste(Workspace& workspace)
        : service { pasteboard, keys, workspace, [] { return true; } }
    {
    }
    ManualSleep latest; // the fetch's latest moment never comes
    X11Pasteboard pasteboard { {}, latest.sleep() };
    X11KeystrokeSender keys;
    PasteService service;
};

} // namespace

// The indicator's paste target on the real desktop: the paste test program, found
// through its window and its desktop entry, with its focus read over the
// accessibility bus.
class tst_IndicatorPasteTarget : public QObject {
    Q_OBJECT
private:
    static constexpr std::chrono::milliseconds tickInterval { 50 };
    // The ticks a probe's answer is reused for, and the one after that probes again.
    static constexpr int ticksToReprobe = int(IndicatorPasteTargetMonitor::probeReuse / tickInterval) + 1;

    // One polling tick, as the panel's timer would give it every 0.05 s, on the
    // monitor's clock; the bus's news is awaited before, not slept for.
    void tick()
    {
        now += tickInterval;
        polling->elapse();
    }
    // Ticks until the target is there (or gone), at most until a stale probe is redone.
    int ticksUntil(bool present)
    {
        int ticks = 0;
        while (bool(controller->pasteTarget()) != present && ticks <= ticksToReprobe) {
            tick();
            ++ticks;
        }
        return ticks;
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
        controller->pasteTargetMonitor().now = [this] { return now; };
    }

    void aFocusedLineEditWidensTheProcessingPanel()
    {
        // Once the bus tells of the focused line edit, a tick finds it, at the latest
        // once a probe made before that has aged out.
        QTRY_COMPARE_WITH_TIMEOUT(
            FocusedEditableProbe::inspect(reader, target->pid(), false).focus, EditableFocus::editable, 10000);
        controller->show(IndicatorState::simple(IndicatorState::Kind::processing));
        QVERIFY(ticksUntil(true) <= ticksToReprobe);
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
        // 0.2 s of cache and one 0.05 s tick.
        const int ticks = ticksUntil(false);
        QVERIFY(!controller->pasteTarget());
        QVERIFY2(ticks <= ticksToReprobe, qPrintable(QString::number(ticks)));
        QCOMPARE(panel->frame().width(), 52);
    }

    // With a panel that follows the active window, the target follows the focus's
    // news from the bus: no tick runs, none is given.
    void aFollowedTargetChangesWithTheFocusWithoutTicks()
    {
        QVERIFY(reader.reportsFocusChanges());
        auto owned = std::make_unique<FakeIndicatorPanel>();
        owned->followsScreen = true;
        ManualContinuousTimer* poll = nullptr;
        IndicatorController following(
            *defaults, std::move(owned), sleep.sleep(), [&poll](IndicatorController::Timer which) {
                auto timer = std::make_unique<ManualContinuousTimer>();
                if (which == IndicatorController::Timer::positionPolling)
                    poll = timer.get();
                return timer;
            });
        following.pasteTargetMonitor().useDesktop(*workspace, &reader);
        QCOMPARE(target->ask("focus line"), "ok");
        QTRY_COMPARE_WITH_TIMEOUT(
            FocusedEditableProbe::inspect(reader, target->pid(), false).focus, EditableFocus::editable, 10000);
        following.show(IndicatorState::simple(IndicatorState::Kind::processing));
        QVERIFY(following.pasteTarget());
        QVERIFY(!poll->isActive());

        QCOMPARE(target->ask("focus button"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(!following.pasteTarget(), 10000);
        QCOMPARE(target->ask("focus line"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(following.pasteTarget(), 10000);
        QCOMPARE(following.pasteTarget()->appID, QStringLiteral("quorvik_paste_target"));
        QVERIFY(!poll->isActive());
    }

    // The done state shows right after the paste's keystroke, while the target fetches
    // the text from our clipboard and answers nothing else: the paste target is probed
    // once the text is handed over, never before.
    void theDoneStateProbesOnlyOnceThePasteIsHandedOver()
    {
        DesktopPaste paste { *workspace };
        QVERIFY(paste.keys.available());
        X11Pasteboard& pasteboard = paste.pasteboard;
        PasteService& service = paste.service;
        WatchedReader watched { reader, pasteboard };
        auto owned = std::make_unique<FakeIndicatorPanel>();
        owned->followsScreen = true;
        IndicatorController indicator(*defaults, std::move(owned), sleep.sleep(),
            [](IndicatorController::Timer) { return std::make_unique<ManualContinuousTimer>(); });
        ContinuousInstant at = ContinuousClock::now();
        indicator.pasteTargetMonitor().useDesktop(*workspace, &watched);
        indicator.pasteTargetMonitor().now = [&at] { return at; };
        indicator.setPasteboard(&pasteboard);

        QCOMPARE(target->ask("focus line"), "ok");
        QVERIFY(target->setField(QString()));
        QTRY_COMPARE_WITH_TIMEOUT(
            FocusedEditableProbe::inspect(reader, target->pid(), false).focus, EditableFocus::editable, 10000);
        indicator.show(IndicatorState::simple(IndicatorState::Kind::processing));
        QVERIFY(indicator.pasteTarget());
        // The processing state's probe has aged by the time of the paste.
        at += 1s;

        const QString words = QStringLiteral("handed over first");
        auto deliver = [&]() -> QCoro::Task<bool> {
            auto pasting = service.pasteWithOutcome(words, std::nullopt, false, 150ms);
            const PasteOutcome outcome = co_await pasting;
            // As the delivery does, at once after the keystroke.
            indicator.show(IndicatorState::simple(IndicatorState::Kind::done));
            co_return outcome.eventWasPosted();
        };
        const int callsBefore = watched.calls;
        QVERIFY(QCoro::waitFor(deliver()));
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), words, 10000);
        // The done state's probe, once the text is handed over.
        QTRY_VERIFY_WITH_TIMEOUT(watched.calls > callsBefore, 10000);
        QVERIFY2(watched.whileFetching.isEmpty(), qPrintable(watched.whileFetching.join(u' ')));
        QVERIFY(indicator.pasteTarget());
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
    }

    // The done state redraws the panel, and the display server would serve that redraw
    // before the requests of a target still fetching our text: it is shown once the
    // target has the text. This target asks for it only a while after the keys.
    void theDoneStateShowsOnceTheTargetHasFetched()
    {
        DesktopPaste paste { *workspace };
        QVERIFY(paste.keys.available());
        X11Pasteboard& pasteboard = paste.pasteboard;
        PasteService& service = paste.service;
        IndicatorController indicator(*defaults, std::make_unique<FakeIndicatorPanel>(), sleep.sleep(),
            [](IndicatorController::Timer) { return std::make_unique<ManualContinuousTimer>(); });
        indicator.setPasteboard(&pasteboard);
        QCOMPARE(target->ask("focus line"), "ok");
        QVERIFY(target->setField(QString()));
        QCOMPARE(target->ask("lazy 1200"), "ok");
        indicator.show(IndicatorState::simple(IndicatorState::Kind::processing));

        const QString words = QStringLiteral("done once fetched");
        QCOMPARE(
            QCoro::waitFor(service.pasteWithOutcome(words, std::nullopt, false, 150ms)), PasteOutcome::eventPosted());
        indicator.show(IndicatorState::simple(IndicatorState::Kind::done));
        QCOMPARE(indicator.state().kind(), IndicatorState::Kind::processing);
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), words, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(indicator.state().kind(), IndicatorState::Kind::done, 10000);

        // A state asked for while the done state waits is the one that stays.
        QVERIFY(target->setField(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QCOMPARE(
            QCoro::waitFor(service.pasteWithOutcome(words, std::nullopt, false, 150ms)), PasteOutcome::eventPosted());
        indicator.show(IndicatorState::simple(IndicatorState::Kind::done));
        indicator.show(IndicatorState::simple(IndicatorState::Kind::recording));
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), words, 10000);
        // The restore waits for the same fetch, and comes after the held state's turn.
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        QCOMPARE(indicator.state().kind(), IndicatorState::Kind::recording);
        QCOMPARE(target->ask("lazy 0"), "ok");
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
    ContinuousInstant now = ContinuousClock::now();
    std::unique_ptr<IndicatorController> controller;
};

QUORVIK_TEST_MAIN(tst_IndicatorPasteTarget)

} // namespace IndicatorPasteTargetTests

#include "tst_IndicatorPasteTarget.moc"
