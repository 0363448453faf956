// The record key end to end: the real hotkey service on a private X server, the
// binding held and released through XTest, the pipeline in hold-or-double-tap mode
// over a fake recorder.
#include "Config/UserDefaults.h"
#include "Hotkeys/AskHotkeyListener.h"
#include "Hotkeys/BareModifierListener.h"
#include "Hotkeys/HotkeyService.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/PipelineHarness.h"
#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace RecordingPipelineHotkeysTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

QByteArray display;

// Types through XTest as another client of the display would.
void type(const QString& script)
{
    xcb_connection_t* conn = xcb_connect(display.constData(), nullptr);
    for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
        const std::uint8_t keycode = std::uint8_t(token.chopped(1).toUInt());
        xcb_test_fake_input(
            conn, token.endsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    }
    xcb_disconnect(conn);
}

// X keycodes: 50 Shift_L, 133 Super_L, 65 space: the default record binding.
const QString pressRecord = QStringLiteral("50+ 133+ 65+");
const QString releaseRecord = QStringLiteral("65- 133- 50-");

// The real hotkey service over the display, on settings of its own.
struct X11Hotkeys {
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeTemporary();
    HotkeyService service { *settings, std::make_unique<X11GlobalHotkeys>(),
        std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
        std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()) };
};

struct Harness : X11Hotkeys, PipelineHarness {
    Harness()
        : PipelineHarness({ .mode = RecordingMode::holdOrDoubleTap,
            .editorInFront = false,
            .pendingQueue = false,
            .askAndRewrite = false,
            .defaults = settings.get(),
            .hotkeys = &service })
    {
    }
};

} // namespace

class tst_RecordingPipelineHotkeys : public QObject {
    Q_OBJECT
private slots:
    void heldBindingStartsAndStopsOnce()
    {
        Harness h;
        type(pressRecord);
        QTRY_COMPARE_WITH_TIMEOUT(h.recorder.starts, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(h.pipeline->state(), RecordingPipeline::PipelineState::recording, 10000);
        h.now += 500ms; // held for half a second
        type(releaseRecord);
        QTRY_COMPARE_WITH_TIMEOUT(h.recorder.stops, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(h.pipeline->state(), RecordingPipeline::PipelineState::idle, 10000);
        QCOMPARE(h.recorder.starts, 1);
        QCOMPARE(h.recorder.cancels, 0);
    }

    void loneQuickTapIsDiscarded()
    {
        Harness h;
        type(pressRecord);
        QTRY_COMPARE_WITH_TIMEOUT(h.pipeline->state(), RecordingPipeline::PipelineState::recording, 10000);
        type(releaseRecord); // no time passes: a quick tap
        QTRY_COMPARE_WITH_TIMEOUT(
            h.pipeline->holdSubState(), RecordingPipeline::HoldSubState::awaitingSecondTap, 10000);
        QVERIFY(h.tapTimer->isActive());
        h.tapTimer->elapse();
        QTRY_COMPARE_WITH_TIMEOUT(h.recorder.cancels, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(h.pipeline->state(), RecordingPipeline::PipelineState::idle, 10000);
        QCOMPARE(h.recorder.starts, 1);
        QCOMPARE(h.recorder.stops, 0);
    }
};

static int runTest(int argc, char** argv)
{
    quorvik::test::PrivateXServer server;
    if (!server.serveApplication())
        return 1;
    display = server.displayName();
    QGuiApplication app(argc, argv);
    tst_RecordingPipelineHotkeys test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_RecordingPipelineHotkeys, runTest)

} // namespace RecordingPipelineHotkeysTests

#include "tst_RecordingPipelineHotkeys.moc"
