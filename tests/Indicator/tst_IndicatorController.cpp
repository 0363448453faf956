/*
 * Checks how the indicator controller turns a requested state into what the panel shows:
 * visibility, size, place, fade, clickable regions and focus. The controller runs against a fake
 * panel with a settable screen and pointer, and against timers that elapse only on request. A test
 * usually shows a state, reads the panel, then elapses a timer and reads again. Hover events, the
 * polling tick and the panel's own screen events are separate ways into the controller, and the
 * tests make sure that each works when another is missing. Expected frames are plain pixel values
 * that follow from the fake screen's geometry.
 */
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPositioning.h"

#include "support/FakeIndicatorPanel.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace IndicatorControllerTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Kind = IndicatorState::Kind;
using Region = IndicatorHitRegion;
using test::FakeIndicatorPanel;
using test::ManualContinuousTimer;

namespace {

// A recorder's level, as the dictation recorder publishes it.
class FakeLevelSource : public QObject {
    Q_OBJECT
public:
    // Differs from the values the test emits, so that the level taken over when the source is
    // bound can be told from those that arrive by signal.
    float currentLevel() const { return 0.25f; }
signals:
    void currentLevelChanged(float level);
};

// The sleep and the settings are declared ahead of the controller, so they are still alive while
// it is destroyed. Panel and timers belong to the controller and are only borrowed here.
struct Fixture {
    // Result cards count down on it; it ends only when a test says so.
    test::ManualSleep sleep;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    FakeIndicatorPanel* panel = nullptr;
    QHash<IndicatorController::Timer, ManualContinuousTimer*> timers;
    std::unique_ptr<IndicatorController> controller;

    // Without a value for alwaysVisible the setting stays unwritten, and the controller's default,
    // a visible pill, applies. With withPanel false the controller receives a null panel and the
    // fixture's panel pointer stays null, so such a test must not touch it.
    explicit Fixture(std::optional<bool> alwaysVisible = std::nullopt, bool withPanel = true)
    {
        if (alwaysVisible)
            defaults->setValue(QStringLiteral("indicator.alwaysVisible"), *alwaysVisible);
        std::unique_ptr<FakeIndicatorPanel> owned;
        if (withPanel) {
            owned = std::make_unique<FakeIndicatorPanel>();
            panel = owned.get();
        }
        controller = std::make_unique<IndicatorController>(
            *defaults, std::move(owned), sleep.sleep(), [this](IndicatorController::Timer which) {
                auto timer = std::make_unique<ManualContinuousTimer>();
                // The controller asks for its timers by purpose, and the map lets a test elapse
                // one of them without disturbing the others. They are handed out even when there
                // is no panel.
                timers.insert(which, timer.get());
                return timer;
            });
    }
    ManualContinuousTimer& timer(IndicatorController::Timer which) { return *timers.value(which); }
    ManualContinuousTimer& fade() { return timer(IndicatorController::Timer::fade); }
    ManualContinuousTimer& hoverExpand() { return timer(IndicatorController::Timer::hoverExpand); }
    ManualContinuousTimer& autoCollapse() { return timer(IndicatorController::Timer::autoCollapse); }
    ManualContinuousTimer& polling() { return timer(IndicatorController::Timer::positionPolling); }

    // Every region reported, each in a rectangle of its own.
    void reportAllRegions()
    {
        // The region's number becomes the x of its rectangle, so a rectangle found in the panel
        // later tells which region it came from. The loop relies on the enumerators being
        // consecutive from 0 up to transcript.
        for (int i = 0; i <= int(Region::transcript); ++i)
            controller->reportHitRect(Region(i), QRectF(i, 0, 1, 1));
    }
    QStringList regionNames() const
    {
        QStringList names;
        for (const auto& r : panel->container().regions)
            names << regionName(r.region);
        return names;
    }
    // The pointer over the panel's middle, or far away.
    void pointerInside(bool inside) { panel->cursor = inside ? panel->currentFrame.center() : QPoint(-1000, -1000); }
};

// Stands for two things in the table: as an input, that show() is called without a delay, and as
// an expected value, that the fade timer is not running.
constexpr qint64 noFade = -1;

} // namespace

class tst_IndicatorController : public QObject {
    Q_OBJECT
private slots:
    // Each row names the requested state and the state that must really be shown, as the two can
    // differ. When a delay is passed it is given in milliseconds, as are the expected fades.
    void presentation_data()
    {
        QTest::addColumn<bool>("alwaysVisible");
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<qint64>("fadeAfter");
        QTest::addColumn<Kind>("shown");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qint64>("fade");
        QTest::addColumn<QSize>("size");

        // With the pill always visible, a request for hidden ends in the idle pill. Only hide()
        // takes the panel away in that case.
        QTest::newRow("hidden, always visible: idle pill")
            << true << IndicatorState::hidden() << noFade << Kind::idle << true << noFade << QSize(210, 40);
        // The opposite case: idle becomes hidden when the pill is not always visible. The frame
        // still takes the idle size.
        QTest::newRow("idle, not always visible: hidden")
            << false << IndicatorState::idle() << noFade << Kind::hidden << false << noFade << QSize(210, 40);
        QTest::newRow("idle with a fade")
            << true << IndicatorState::idle() << 3000ll << Kind::idle << true << 3000ll << QSize(210, 40);
        QTest::newRow("recording, no fade") << true << IndicatorState::simple(Kind::recording) << noFade
                                            << Kind::recording << true << noFade << QSize(80, 36);
        QTest::newRow("recording with 2 s") << true << IndicatorState::simple(Kind::recording) << 2000ll
                                            << Kind::recording << true << 2000ll << QSize(80, 36);
        QTest::newRow("askRecording") << true << IndicatorState::simple(Kind::askRecording) << noFade
                                      << Kind::askRecording << true << noFade << QSize(148, 44);
        QTest::newRow("askProcessing") << true << IndicatorState::simple(Kind::askProcessing) << noFade
                                       << Kind::askProcessing << true << noFade << QSize(172, 44);
        QTest::newRow("processing") << true << IndicatorState::simple(Kind::processing) << noFade << Kind::processing
                                    << true << noFade << QSize(52, 38);
        // Called without a delay, yet a fade is expected: short-lived states bring their own
        // default, here 0.8 s.
        QTest::newRow("done 0.8 s") << true << IndicatorState::simple(Kind::done) << noFade << Kind::done << true
                                    << 800ll << QSize(52, 38);
        QTest::newRow("sign in 10 s") << true << IndicatorState::simple(Kind::signInRequired) << noFade
                                      << Kind::signInRequired << true << 10000ll << QSize(360, 52);
        QTest::newRow("usage limit 10 s") << true << IndicatorState::simple(Kind::usageLimitReached) << noFade
                                          << Kind::usageLimitReached << true << 10000ll << QSize(360, 52);
        QTest::newRow("reframe failed 6 s") << true << IndicatorState::simple(Kind::cleanupFailed) << noFade
                                            << Kind::cleanupFailed << true << 6000ll << QSize(284, 54);
        QTest::newRow("learned terms 5 s") << true << IndicatorState::learnedTerms({}) << noFade << Kind::learnedTerms
                                           << true << 5000ll << QSize(356, 44);
        QTest::newRow("notice 4 s") << true << IndicatorState::notice(QStringLiteral("n")) << noFade << Kind::notice
                                    << true << 4000ll << QSize(320, 44);
        // A delay passed by the caller wins over the state's default, here 1.2 s in place of the 4
        // s of the notice above.
        QTest::newRow("cancelled notice 1.2 s") << true << IndicatorState::notice(QStringLiteral("Cancelled")) << 1200ll
                                                << Kind::notice << true << 1200ll << QSize(320, 44);
        QTest::newRow("confirmation 4 s") << true << IndicatorState::actionConfirmation(QStringLiteral("c")) << noFade
                                          << Kind::actionConfirmation << true << 4000ll << QSize(320, 44);
        // The setting is off in this row, so it also shows that an error appears even when the
        // idle pill would not.
        QTest::newRow("error 4 s") << false << IndicatorState::error(QStringLiteral("e")) << noFade << Kind::error
                                   << true << 4000ll << QSize(470, 44);
        // The delay passed in is ignored, because a result card closes by its countdown and a fade
        // on top of it could take the text away early.
        QTest::newRow("reframed result never fades") << true << IndicatorState::result(QStringLiteral("t"), true)
                                                     << 1000ll << Kind::result << true << noFade << QSize(332, 118);
        QTest::newRow("raw result") << true << IndicatorState::result(QStringLiteral("t"), false) << noFade
                                    << Kind::result << true << noFade << QSize(332, 132);
        const AssistantSource source { QStringLiteral("s"), QUrl(QStringLiteral("https://s.example")) };
        QTest::newRow("answer, no sources") << true << IndicatorState::askAnswer(QStringLiteral("a"), {}) << 1000ll
                                            << Kind::askAnswer << true << noFade << QSize(360, 125);
        // The first source adds 43 to the card's height (125 to 168). The row with three sources
        // adds only 23 more, to 191.
        QTest::newRow("answer, one source") << true << IndicatorState::askAnswer(QStringLiteral("a"), { source })
                                            << noFade << Kind::askAnswer << true << noFade << QSize(360, 168);
        QTest::newRow("answer, three sources")
            << true << IndicatorState::askAnswer(QStringLiteral("a"), { source, source, source }) << noFade
            << Kind::askAnswer << true << noFade << QSize(360, 191);
    }
    void presentation()
    {
        QFETCH(bool, alwaysVisible);
        QFETCH(IndicatorState, state);
        QFETCH(qint64, fadeAfter);
        QFETCH(Kind, shown);
        QFETCH(bool, visible);
        QFETCH(qint64, fade);
        QFETCH(QSize, size);

        Fixture f(alwaysVisible);
        if (fadeAfter == noFade)
            f.controller->show(state);
        else
            f.controller->show(state, std::chrono::milliseconds(fadeAfter));

        QCOMPARE(f.controller->state().kind(), shown);
        QCOMPARE(f.panel->visible, visible);
        QCOMPARE(f.panel->currentFrame.size(), size);
        // The interval counts only while the timer runs; an idle timer is read as noFade, whatever
        // interval it last had.
        QCOMPARE(f.fade().isActive() ? qint64(f.fade().interval.count()) : noFade, fade);
        QCOMPARE(f.polling().isActive(), visible);
        if (fade != noFade) {
            f.fade().elapse();
            // After the fade the indicator falls back to its resting state, which depends on the
            // setting: the idle pill or nothing at all.
            QCOMPARE(f.controller->state().kind(), alwaysVisible ? Kind::idle : Kind::hidden);
            QCOMPARE(f.panel->visible, alwaysVisible);
        }
    }

    // A fade belongs to the state that started it. If it survived a change, a recording begun
    // right after "done" would vanish from the screen while still running.
    void anotherPresentationCancelsTheFade()
    {
        Fixture f;
        f.controller->show(IndicatorState::simple(Kind::done));
        QVERIFY(f.fade().isActive());
        f.controller->show(IndicatorState::simple(Kind::recording));
        QVERIFY(!f.fade().isActive());
        f.fade().elapse();
        QCOMPARE(f.controller->state().kind(), Kind::recording);

        // hide() cancels it too, and keeps the panel out although the pill is always visible.
        f.controller->show(IndicatorState::error(QStringLiteral("e")));
        f.controller->hide();
        QVERIFY(!f.fade().isActive());
        QCOMPARE(f.controller->state().kind(), Kind::hidden);
        QVERIFY(!f.panel->visible);
        QVERIFY(!f.polling().isActive());
        // Both timers are elapsed by hand after hide() to show that a late tick cannot bring the
        // pill back. Only the next show() does.
        f.fade().elapse();
        f.polling().elapse();
        QVERIFY(!f.panel->visible);
        f.controller->show(IndicatorState::idle());
        QVERIFY(f.panel->visible);
    }

    void hiddenIsLoggedAndOrderedOut()
    {
        // The capture must exist before the fixture, because the lines looked for are logged while
        // the controller is being built.
        test::LogCapture log(QStringLiteral("indicator"));
        Fixture f(false);
        QVERIFY(!f.panel->visible);
        QVERIFY(!f.panel->acceptsMouse);
        QCOMPARE(log.matching(QStringLiteral("Indicator state: hidden")).size(), 1);
        QCOMPARE(log.matching(QStringLiteral("IndicatorController initialized")).size(), 1);
        f.controller->show(IndicatorState::notice(QStringLiteral("Cancelled")), 1200ms);
        QCOMPARE(log.matching(QStringLiteral("Indicator state: notice(\"Cancelled\")")).size(), 1);
    }

    // With no panel the state still has to follow each call, as other code reads it. There is
    // nothing to fade or to place a companion against, so no timer runs and no origin is returned.
    void withoutAPanelOnlyTheStateChanges()
    {
        Fixture f(true, false);
        f.controller->show(IndicatorState::simple(Kind::done));
        QCOMPARE(f.controller->state().kind(), Kind::done);
        QVERIFY(!f.fade().isActive());
        QVERIFY(!f.controller->nearbyNotificationOrigin({ 364, 116 }));
        f.controller->hide();
        QCOMPARE(f.controller->state().kind(), Kind::hidden);
    }

    // The setting acts at once on a resting indicator but must leave a running state alone. While
    // recording, turning it on changes nothing visible, and turned off again it decides where the
    // next fade ends.
    void alwaysVisibleSetter()
    {
        Fixture f;
        QVERIFY(f.panel->visible);
        f.controller->setAlwaysVisible(false);
        QCOMPARE(f.controller->state().kind(), Kind::hidden);
        QVERIFY(!f.panel->visible);
        f.controller->show(IndicatorState::simple(Kind::recording));
        f.controller->setAlwaysVisible(true);
        QCOMPARE(f.controller->state().kind(), Kind::recording);
        f.controller->setAlwaysVisible(false);
        f.controller->show(IndicatorState::simple(Kind::done));
        f.fade().elapse();
        QCOMPARE(f.controller->state().kind(), Kind::hidden);
        QCOMPARE(f.defaults->boolValue(QStringLiteral("indicator.alwaysVisible")), false);
    }

    void resizeKeepsCentreAndBottom()
    {
        Fixture f;
        f.panel->screen.reset(); // no screen: the placement rule leaves the panel alone
        f.panel->currentFrame = QRect(100, 200, 210, 40);
        f.controller->show(IndicatorState::simple(Kind::processing));
        // The old frame has its centre at x = 100 + 105 = 205 and its bottom edge at y = 240. The
        // new one is 52 by 38, so it starts at 205 - 26 = 179 and 240 - 38 = 202.
        QCOMPARE(f.panel->currentFrame, QRect(179, 202, 52, 38));
    }

    // Each screen is given as its whole rectangle, the part left free by desktop panels, and
    // whether a full-screen window is active. Origins are top-left corners with y growing
    // downwards.
    void placement_data()
    {
        QTest::addColumn<IndicatorScreen>("screen");
        QTest::addColumn<QString>("position");
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QPoint>("companion");

        // 1440 × 900 with a top panel of 25 and a bottom panel of 70.
        const IndicatorScreen panels { { 0, 0, 1440, 900 }, { 0, 25, 1440, 805 }, false };
        const IndicatorScreen topOnly { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, false };
        const IndicatorScreen bare { { 0, 0, 1440, 900 }, { 0, 0, 1440, 900 }, false };
        IndicatorScreen fullScreen = panels;
        fullScreen.fullScreen = true;
        const IndicatorScreen second { { 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1080 }, false };

        // The pill is centred at (1440 - 210) / 2 = 615 and keeps 4 from the free area's lower
        // edge: 830 - 4 - 40 = 786. The companion shares its centre, 720 - 182 = 538, and sits 8
        // above it: 786 - 8 - 116 = 662.
        QTest::newRow("idle bottom") << panels << QStringLiteral("bottomMiddle") << IndicatorState::idle()
                                     << QPoint(615, 786) << QPoint(538, 662);
        QTest::newRow("idle top") << panels << QStringLiteral("topMiddle") << IndicatorState::idle() << QPoint(615, 29)
                                  << QPoint(538, 77);
        // The companion is placed from the card really shown: the error is 44 high, so it starts
        // at 29 + 44 + 8 = 81, where the idle pill gives 77.
        QTest::newRow("error top") << panels << QStringLiteral("topMiddle")
                                   << IndicatorState::error(QStringLiteral("e")) << QPoint(485, 29) << QPoint(538, 81);
        // A stored value that names no position falls back to the bottom, so a damaged setting
        // cannot leave the pill without a place.
        QTest::newRow("unknown position")
            << panels << QStringLiteral("top") << IndicatorState::idle() << QPoint(615, 786) << QPoint(538, 662);
        QTest::newRow("no bottom panel") << topOnly << QStringLiteral("bottomMiddle") << IndicatorState::idle()
                                         << QPoint(615, 856) << QPoint(538, 732);
        QTest::newRow("no panels at all")
            << bare << QStringLiteral("bottomMiddle") << IndicatorState::idle() << QPoint(615, 856) << QPoint(538, 732);
        // In full screen the bottom panel no longer counts: 900 - 4 - 40 = 856, where 786 applied
        // before. The row after it shows that the top keeps its distance from the top panel even
        // so.
        QTest::newRow("full screen") << fullScreen << QStringLiteral("bottomMiddle") << IndicatorState::idle()
                                     << QPoint(615, 856) << QPoint(538, 732);
        QTest::newRow("full screen, top") << fullScreen << QStringLiteral("topMiddle") << IndicatorState::idle()
                                          << QPoint(615, 29) << QPoint(538, 77);
        // The screen's own offset must be included: 1440 + (1920 - 210) / 2 = 2295. Forgetting it
        // would put the pill on the first screen.
        QTest::newRow("second screen") << second << QStringLiteral("bottomMiddle") << IndicatorState::idle()
                                       << QPoint(2295, 1036) << QPoint(2218, 912);
    }
    void placement()
    {
        QFETCH(IndicatorScreen, screen);
        QFETCH(QString, position);
        QFETCH(IndicatorState, state);
        QFETCH(QPoint, origin);
        QFETCH(QPoint, companion);

        Fixture f;
        // Written behind the controller's back, after it was built, so show() has to read the
        // position afresh.
        f.defaults->setValue(QStringLiteral("indicator.position"), position);
        f.panel->screen = screen;
        // Starting in the corner makes sure that each row needs a real move and cannot pass on a
        // frame left over from the constructor.
        f.panel->currentFrame = QRect(0, 0, 210, 40);
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->show(state);
        QCOMPARE(f.panel->currentFrame.topLeft(), origin);
        QCOMPARE(f.controller->nearbyNotificationOrigin({ 364, 116 }), companion);
        QVERIFY(log.matching(QStringLiteral("pos=%1").arg(rawValue(indicatorPosition(position)))).size() >= 1);

        // A tick with nothing changed moves and logs nothing.
        const int moves = f.panel->frameChanges;
        const qsizetype lines = log.matching(QStringLiteral("Reposition")).size();
        // The tick runs for as long as the panel is visible, so a move or log line without a
        // change would repeat endlessly.
        f.polling().elapse();
        QCOMPARE(f.panel->frameChanges, moves);
        QCOMPARE(log.matching(QStringLiteral("Reposition")).size(), lines);
        QVERIFY(f.polling().isActive());
    }

    // A panel that follows the active screen moves the pill on its own events; the poll
    // runs only while the pointer may leave without an exit event or a capture tracks
    // its paste target.
    void aFollowingPanelIsPolledOnlyWhileNeeded()
    {
        Fixture f;
        f.panel->followsScreen = true;
        // The flag was set after the constructor had already shown the pill, so idle is shown
        // again to let the controller decide anew whether it must poll.
        f.controller->show(IndicatorState::idle());
        QVERIFY(f.panel->visible);
        QVERIFY(!f.polling().isActive());

        // The active window went to another screen: the pill follows at once.
        f.panel->screen = IndicatorScreen { { 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1080 }, false };
        f.panel->onActiveScreenChange();
        QCOMPARE(f.panel->currentFrame.topLeft(), QPoint(2295, 1036));
        QVERIFY(!f.polling().isActive());

        // Expanded, a missed exit is caught on the tick; collapsed, the poll ends.
        f.pointerInside(true);
        f.controller->expand();
        QVERIFY(f.polling().isActive());
        f.pointerInside(false);
        f.polling().elapse();
        QVERIFY(f.autoCollapse().isActive());
        f.autoCollapse().elapse();
        QVERIFY(!f.controller->isExpanded());
        QVERIFY(!f.polling().isActive());

        // Held collapsed after a click on the cluster: polled until the pointer leaves.
        f.pointerInside(true);
        f.controller->expand();
        // The pointer still rests on the panel when the cluster closes. Without remembering that,
        // the hover would open it again at once, so the controller has to watch for the pointer to
        // leave.
        f.controller->indicatorClicked(Region::cluster);
        QVERIFY(!f.controller->isExpanded());
        f.polling().elapse();
        QVERIFY(f.polling().isActive());
        f.pointerInside(false);
        f.polling().elapse();
        QVERIFY(!f.polling().isActive());

        // A capture refreshes its paste target on the tick.
        f.controller->show(IndicatorState::simple(Kind::recording));
        QVERIFY(f.polling().isActive());
        f.polling().elapse();
        QVERIFY(f.polling().isActive());
        f.controller->show(IndicatorState::idle());
        QVERIFY(!f.polling().isActive());

        // Ordered out, a change moves nothing.
        f.controller->hide();
        // The frame is kept for comparison, since a hidden panel still has one and a screen event
        // could move it unnoticed.
        const QRect frame = f.panel->currentFrame;
        f.panel->screen = IndicatorScreen { { 0, 0, 1440, 900 }, { 0, 25, 1440, 805 }, false };
        f.panel->onActiveScreenChange();
        QCOMPARE(f.panel->currentFrame, frame);
        QVERIFY(!f.polling().isActive());

        // A panel that stops following (its events broke) is asked on every tick again.
        f.controller->show(IndicatorState::idle());
        // The frame had stayed on the second screen while hidden; showing the pill must place it
        // on the screen that is active now.
        QCOMPARE(f.panel->currentFrame.topLeft(), QPoint(615, 786));
        f.panel->followsScreen = false;
        f.panel->onActiveScreenChange();
        QVERIFY(f.polling().isActive());
    }

    void companionStaysInsideTheScreen()
    {
        // Nothing fits here, so the order of the limits decides. Across, the right limit 300 - 4 -
        // 364 = -68 is applied last; down, the bottom limit 100 - 4 - 116 = -20 gives way to the
        // top limit 4.
        const IndicatorScreen small { { 0, 0, 300, 100 }, { 0, 0, 300, 100 }, false };
        // Too wide and too tall: the right and the top edge win.
        QCOMPARE(IndicatorPositioning::notificationOrigin(
                     IndicatorPosition::bottomMiddle, { 364, 116 }, QRect(45, 56, 210, 40), small),
            QPoint(-68, 4));
        const IndicatorScreen panels { { 0, 0, 1440, 900 }, { 0, 25, 1440, 805 }, false };
        // Centred under the pill, the companion would start at 1300 + 105 - 182 = 1223 and 800 +
        // 40 + 8 = 848. It is pulled back to 1440 - 4 - 364 = 1072 and 900 - 4 - 116 = 780, so the
        // whole screen sets the limit and not the area between the panels.
        QCOMPARE(IndicatorPositioning::notificationOrigin(
                     IndicatorPosition::topMiddle, { 364, 116 }, QRect(1300, 800, 210, 40), panels),
            QPoint(1072, 780));
        // Ordered out, the companion goes against the last frame; the panel's own screen first.
        Fixture f;
        f.controller->show(IndicatorState::idle());
        // Hiding leaves the pill's last frame at (615, 786), and the expected origin is worked out
        // from it just as for a visible pill.
        f.controller->hide();
        f.panel->ownScreen = IndicatorScreen { { 0, 0, 1440, 900 }, { 0, 0, 1440, 900 }, false };
        QCOMPARE(f.controller->nearbyNotificationOrigin({ 364, 116 }), QPoint(538, 662));
    }

    void positionSetterMovesAShownCard()
    {
        Fixture f;
        f.controller->show(IndicatorState::result(QStringLiteral("t"), true));
        f.controller->setPosition(IndicatorPosition::topMiddle);
        // The move happens within the setter, with no polling tick in between. The card is 332
        // wide, so it starts at 720 - 166 = 554 and keeps its size.
        QCOMPARE(f.panel->currentFrame, QRect(554, 29, 332, 118));
        QCOMPARE(f.defaults->stringValue(QStringLiteral("indicator.position")), QStringLiteral("topMiddle"));
    }

    // The expected regions are those a state lets through after all of them have been reported.
    // The other columns say whether clicks go on to the hosted view, whether it gets a rectangle,
    // and whether the panel takes mouse and focus.
    void allowLists_data()
    {
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QStringList>("regions");
        QTest::addColumn<bool>("forwards");
        QTest::addColumn<bool>("hostedView");
        QTest::addColumn<bool>("acceptsMouse");
        QTest::addColumn<bool>("takesFocus");

        const AssistantSource s { QString(), QUrl(QStringLiteral("https://s.example")) };
        QTest::newRow("idle") << IndicatorState::idle() << false << QStringList { "bar" } << false << false << true
                              << false;
        // Expanding swaps the list: the bar that opened the cluster is no longer a target, and the
        // cluster's own buttons take its place.
        QTest::newRow("idle expanded") << IndicatorState::idle() << true
                                       << QStringList { "cluster", "mic", "transforms" } << false << false << true
                                       << false;
        QTest::newRow("askRecording") << IndicatorState::simple(Kind::askRecording) << false
                                      << QStringList { "confirm" } << false << false << true << false;
        QTest::newRow("cleanupFailed") << IndicatorState::simple(Kind::cleanupFailed) << false
                                       << QStringList { "cleanupRetry", "cleanupDismiss" } << false << false << true
                                       << false;
        QTest::newRow("result") << IndicatorState::result(QStringLiteral("t"), false) << false
                                << QStringList { "close", "copyText" } << false << true << true << false;
        QTest::newRow("learnedTerms") << IndicatorState::learnedTerms({}) << false << QStringList { "learnedUndo" }
                                      << false << false << true << false;
        QTest::newRow("answer, one source")
            << IndicatorState::askAnswer(QStringLiteral("a"), { s }) << false
            << QStringList { "close", "copyText", "sourceOne" } << false << true << true << false;
        // The third source gets no region, because a card offers at most two to click.
        QTest::newRow("answer, three sources")
            << IndicatorState::askAnswer(QStringLiteral("a"), { s, s, s }) << false
            << QStringList { "close", "copyText", "sourceOne", "sourceTwo" } << false << true << true << false;
        // The only row that takes the focus. Both this card and the usage-limit card below pass
        // clicks on to the hosted view and therefore list no regions of their own.
        QTest::newRow("signInRequired") << IndicatorState::simple(Kind::signInRequired) << false << QStringList {}
                                        << true << false << true << true;
        QTest::newRow("usageLimitReached") << IndicatorState::simple(Kind::usageLimitReached) << false << QStringList {}
                                           << true << false << true << false;
        // Recording accepts the mouse although nothing on it can be clicked, unlike the processing
        // states below, which let the mouse through.
        QTest::newRow("recording") << IndicatorState::simple(Kind::recording) << false << QStringList {} << false
                                   << false << true << false;
        for (Kind kind : { Kind::askProcessing, Kind::processing, Kind::done })
            QTest::newRow(qPrintable(IndicatorState::kindName(kind)))
                << IndicatorState::simple(kind) << false << QStringList {} << false << false << false << false;
        QTest::newRow("notice") << IndicatorState::notice(QStringLiteral("n")) << false << QStringList {} << false
                                << false << false << false;
        QTest::newRow("error") << IndicatorState::error(QStringLiteral("n")) << false << QStringList {} << false
                               << false << false << false;
    }
    void allowLists()
    {
        QFETCH(IndicatorState, state);
        QFETCH(bool, expanded);
        QFETCH(QStringList, regions);
        QFETCH(bool, forwards);
        QFETCH(bool, hostedView);
        QFETCH(bool, acceptsMouse);
        QFETCH(bool, takesFocus);

        Fixture f;
        // Rectangles are reported before the state is shown and must be remembered, so what is
        // missing from the panel afterwards was held back by the state's list.
        f.reportAllRegions();
        // Works before show() because the controller starts on the idle pill, and presenting idle
        // again does not collapse an open cluster.
        if (expanded)
            f.controller->expand();
        f.controller->show(state);
        QCOMPARE(f.regionNames(), regions);
        QCOMPARE(f.panel->container().forwardsClicksToHostedView, forwards);
        // The x of 17 is the number of the region that holds the hosted view, as
        // reportAllRegions() uses the number for the position.
        QCOMPARE(f.panel->container().hostedViewRect, hostedView ? QRectF(17, 0, 1, 1) : QRectF());
        QCOMPARE(f.panel->acceptsMouse, acceptsMouse);
        QCOMPARE(f.panel->takesFocus, takesFocus);

        // Leaving the state gives the focus back and leaves the panel ignoring the mouse.
        f.controller->hide();
        QVERIFY(!f.panel->takesFocus);
        QVERIFY(!f.panel->acceptsMouse);
        // Once to take the focus and once to give it back. States that never take it must not
        // touch it at all, since any change could pull the keyboard away from the window being
        // typed in.
        QCOMPARE(f.panel->focusChanges, takesFocus ? 2 : 0);
    }

    void regionsMissingAReportAreLeftOut()
    {
        Fixture f;
        // Just one of the card's regions is known. The others must be left out, not entered with
        // empty rectangles, and the hosted view stays without one as well.
        f.controller->reportHitRect(Region::copyText, QRectF(10, 4, 30, 30));
        f.controller->show(IndicatorState::result(QStringLiteral("t"), false));
        QCOMPARE(f.regionNames(), QStringList { "copyText" });
        // The panel's coordinates are already top-left: the rectangle is stored as reported.
        QCOMPARE(f.panel->container().regions.first().rect, QRectF(10, 4, 30, 30));
        QCOMPARE(f.panel->container().hostedViewRect, QRectF());
    }

    void hoverRefreshesAreCoalesced()
    {
        Fixture f;
        // The constructor's own refresh is awaited first, so that it cannot be counted among those
        // caused by the reports below.
        QTRY_COMPARE(f.panel->hoverRefreshes, 1);
        f.reportAllRegions();
        f.controller->reportHitRect(Region::bar, QRectF(0, 0, 1, 1)); // unchanged: no push
        // The count has not moved yet although many rectangles were pushed: the refresh waits for
        // the event loop, and the whole burst then costs a single one. The last check rules out a
        // straggler.
        QCOMPARE(f.panel->hoverRefreshes, 1);
        QTRY_COMPARE(f.panel->hoverRefreshes, 2);
        QCoreApplication::processEvents();
        QCOMPARE(f.panel->hoverRefreshes, 2);
    }

    // The delay keeps a pointer that merely crosses the pill from opening it. Leaving in time must
    // stop the timer, and even a late tick may not expand the pill then.
    void hoverExpandsAfterTheDelay()
    {
        test::LogCapture log(QStringLiteral("indicator"));
        Fixture f;
        f.pointerInside(true);
        f.controller->indicatorHoverChanged(Region::bar);
        QVERIFY(f.hoverExpand().isActive());
        QCOMPARE(f.hoverExpand().interval, 100ms);
        QCOMPARE(f.controller->hoveredRegion(), Region::bar);

        // Leaving the bar before the delay: nothing.
        f.controller->indicatorHoverChanged(std::nullopt);
        QVERIFY(!f.hoverExpand().isActive());
        f.hoverExpand().elapse();
        QVERIFY(!f.controller->isExpanded());

        f.controller->indicatorHoverChanged(Region::bar);
        f.hoverExpand().elapse();
        QVERIFY(f.controller->isExpanded());
        // The panel shrinks from 210 to 86 around its centre, which is where the pointer was put,
        // so the pointer stays inside.
        QCOMPARE(f.panel->currentFrame.size(), QSize(86, 40));
        QCOMPARE(log.matching(QStringLiteral("Indicator expanded into control cluster")).size(), 1);
        // The narrower panel still holds the pointer: no collapse pending.
        QVERIFY(!f.autoCollapse().isActive());
    }

    void expandedClusterCollapsesAfterThePointerLeaves()
    {
        Fixture f;
        f.pointerInside(true);
        f.controller->expand();
        // The pointer is moved before the event is sent, because the controller asks the panel
        // where it is; leaving a region while still over the panel is no reason to collapse.
        f.pointerInside(false);
        f.controller->indicatorHoverChanged(std::nullopt);
        QVERIFY(f.autoCollapse().isActive());
        QCOMPARE(f.autoCollapse().interval, 500ms);
        // Restarting on each event would let a stream of them put the collapse off for ever, so
        // the number of starts must stay the same.
        const int starts = f.autoCollapse().starts;
        f.controller->indicatorHoverChanged(std::nullopt); // a running countdown is not restarted
        QCOMPARE(f.autoCollapse().starts, starts);

        // Back on a region: the collapse is off.
        f.pointerInside(true);
        f.controller->indicatorHoverChanged(Region::mic);
        QVERIFY(!f.autoCollapse().isActive());

        f.pointerInside(false);
        f.controller->indicatorHoverChanged(std::nullopt);
        f.autoCollapse().elapse();
        QVERIFY(!f.controller->isExpanded());
        QCOMPARE(f.panel->currentFrame.size(), QSize(210, 40));
    }

    // An exit event can get lost, for instance when the panel changes size under the pointer. The
    // polling tick then compares the pointer with the frame and starts the same delayed collapse
    // that the event would have started.
    void safetyNetCatchesAMissedExit()
    {
        Fixture f;
        f.pointerInside(true);
        f.controller->expand();
        QVERIFY(!f.autoCollapse().isActive());
        f.pointerInside(false); // no exit event
        f.polling().elapse();
        QVERIFY(f.autoCollapse().isActive());
        f.autoCollapse().elapse();
        QVERIFY(!f.controller->isExpanded());
    }

    // An open cluster belongs to the idle pill. Showing idle once more, as may happen at any time,
    // must not close it, while any other state needs the panel for itself and closes it without
    // the usual delay.
    void presentingAnotherStateCollapsesAtOnce()
    {
        test::LogCapture log(QStringLiteral("indicator"));
        Fixture f;
        f.pointerInside(true);
        f.controller->expand();
        // The idle pill presented again keeps the cluster.
        f.controller->show(IndicatorState::idle());
        QVERIFY(f.controller->isExpanded());
        QCOMPARE(f.panel->currentFrame.size(), QSize(86, 40));
        f.controller->show(IndicatorState::simple(Kind::processing));
        QVERIFY(!f.controller->isExpanded());
        QCOMPARE(log.matching(QStringLiteral("Indicator collapsed")).size(), 1);
        QCOMPARE(f.panel->currentFrame.size(), QSize(52, 38));
        // A pending expansion that survives finds the state no longer idle.
        f.controller->indicatorHoverChanged(Region::bar);
        f.hoverExpand().elapse();
        QVERIFY(!f.controller->isExpanded());
    }

    void levelHistoryKeepsTheLast32()
    {
        Fixture f;
        FakeLevelSource source;
        f.controller->bindDictationRecorder(&source);
        // Binding takes over the source's current level, so the waveform does not have to wait for
        // the first change. The value arrives through the event loop, hence the retrying check.
        QTRY_COMPARE(f.controller->levelHistory().last(), 0.25f);
        for (int i = 1; i <= 40; ++i)
            emit source.currentLevelChanged(float(i));
        QTRY_COMPARE(f.controller->levelHistory().last(), 40.0f);
        QCOMPARE(f.controller->levelHistory().size(), 32);
        // Of the forty emitted levels the last 32 remain, and 40 - 32 + 1 = 9 is the oldest of
        // them. The initial 0.25 has dropped out as well.
        QCOMPARE(f.controller->levelHistory().first(), 9.0f);
    }

    void waveformStyleIsReadOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<WaveformStyle>("style");
        QTest::newRow("spectrum") << QStringLiteral("spectrum") << WaveformStyle::spectrum;
        // The comparison is case-sensitive, and a value that is not recognised gives bars, not an
        // error.
        QTest::newRow("Spectrum") << QStringLiteral("Spectrum") << WaveformStyle::bars;
    }
    void waveformStyleIsReadOnce()
    {
        QFETCH(QString, stored);
        QFETCH(WaveformStyle, style);
        auto defaults = UserDefaults::makeTemporary();
        // The style has to be stored before the controller is built, as the test asks for it
        // straight afterwards without showing any state.
        defaults->setValue(QStringLiteral("waveform.style"), stored);
        IndicatorController controller(*defaults, nullptr);
        QCOMPARE(controller.waveformStyle(), style);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_IndicatorController)

} // namespace IndicatorControllerTests

#include "tst_IndicatorController.moc"
