/*
 * Checks how indicator states turn into what the view draws: capsule size and colours, keys,
 * spoken labels, offsets and drawn shape. Most tests call the view model's static functions
 * directly, with tables of states and expected values. Where the link to the controller matters, a
 * Fixture joins a model to a real controller that has a fake panel and test timers, and the test
 * changes the controller and reads the model. The panel sizes come from the controller, so they
 * are checked against the capsule sizes the model gives.
 */
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPresentation.h"
#include "Views/Indicator/IndicatorViewModel.h"
#include "Views/Theme/Tokens.h"

#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace IndicatorViewModelTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;
using Appearance = IndicatorViewModel::PillAppearance;

namespace {

// The colour is taken by value, so the caller's stays as it was. QColor keeps alpha as a 16-bit
// integer (0.55 becomes 36044 of 65535), so expected colours need to be built from the same
// opacity to compare equal.
QColor alpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// Resolved in light mode, which matches the false passed as the last argument of pillAppearance in
// the table test.
QColor token(Tokens::Color color, double opacity)
{
    return alpha(Tokens::resolve(color, ThemeService::Mode::light), opacity);
}

// Read from the view model itself, so the tables check which states use this fill and not what
// colour it is. The call runs at static initialisation and so cannot count on an application
// object.
const QColor fill = IndicatorViewModel::activePillFill();
// QColor compares the channels even at zero alpha, so transparent white or an invalid colour would
// not equal this.
const QColor clear = alpha(Qt::black, 0);

// Members are destroyed in reverse order: the model goes before the controller it was given, and
// the controller before the defaults and the sleep it uses. Keep that order when adding members.
struct Fixture {
    // Result cards count down on it; it ends only when a test says so.
    test::ManualSleep sleep;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<IndicatorController> controller;
    IndicatorViewModel model;

    Fixture()
    {
        // Whatever timer the controller asks for, it gets a test timer: the factory ignores its
        // argument.
        controller = std::make_unique<IndicatorController>(*defaults, std::make_unique<test::FakeIndicatorPanel>(),
            sleep.sleep(), [](IndicatorController::Timer) { return std::make_unique<test::ManualContinuousTimer>(); });
        model.setController(controller.get());
    }
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class tst_IndicatorViewModel : public QObject {
    Q_OBJECT
private slots:
    void pillAppearancePerState_data()
    {
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<bool>("pasteTarget");
        QTest::addColumn<Appearance>("expected");
        const QColor primary = alpha(Qt::black, 0.55);
        const QColor accent75 = token(Tokens::Color::accent, 0.75);
        // Fills in what the visible capsules share: the active fill, a border 1 wide and full
        // content opacity. The rows give the size, border colour, shadow opacity and shadow
        // radius.
        const auto pill = [](double w, double h, QColor border, double shadow, double radius) {
            return Appearance { w, h, fill, border, 1, alpha(Qt::black, shadow), radius, 1 };
        };
        // Hidden and idle expect the same bar, without border, shadow or visible content.
        QTest::newRow("hidden") << IndicatorState::hidden() << false
                                << Appearance { 40, 6, primary, clear, 0, clear, 0, 0 };
        QTest::newRow("idle") << IndicatorState::idle() << false
                              << Appearance { 40, 6, primary, clear, 0, clear, 0, 0 };
        QTest::newRow("recording") << IndicatorState::simple(Kind::recording) << false
                                   << pill(64, 24, alpha(Qt::white, 0.16), 0.34, 5);
        // A paste target leaves the recording capsule at 64 × 24, unlike processing below.
        QTest::newRow("recording, target")
            << IndicatorState::simple(Kind::recording) << true << pill(64, 24, alpha(Qt::white, 0.16), 0.34, 5);
        QTest::newRow("askRecording") << IndicatorState::simple(Kind::askRecording) << false
                                      << pill(132, 32, accent75, 0.34, 5);
        QTest::newRow("askProcessing") << IndicatorState::simple(Kind::askProcessing) << false
                                       << pill(156, 32, accent75, 0.34, 5);
        QTest::newRow("processing") << IndicatorState::simple(Kind::processing) << false
                                    << pill(36, 26, alpha(Qt::white, 0.16), 0.25, 6);
        // The target makes room for more content: 51 wide instead of 36, with the height and the
        // outline unchanged.
        QTest::newRow("processing, target")
            << IndicatorState::simple(Kind::processing) << true << pill(51, 26, alpha(Qt::white, 0.16), 0.25, 6);
        // The green is asked for with false, like the appearance itself, so both sides use the
        // same variant.
        QTest::newRow("done, target") << IndicatorState::simple(Kind::done) << true
                                      << pill(51, 26, alpha(IndicatorViewModel::systemGreen(false), 0.5), 0.25, 6);
        QTest::newRow("signInRequired") << IndicatorState::simple(Kind::signInRequired) << false
                                        << pill(348, 44, token(Tokens::Color::accent, 0.45), 0.25, 6);
        QTest::newRow("usageLimitReached") << IndicatorState::simple(Kind::usageLimitReached) << false
                                           << pill(348, 44, token(Tokens::Color::warn, 0.5), 0.25, 6);
        QTest::newRow("cleanupFailed") << IndicatorState::simple(Kind::cleanupFailed) << false
                                       << pill(268, 46, token(Tokens::Color::warn, 0.5), 0.25, 6);
        // No capsule is drawn here, so its size is 0 × 0 and its content opacity 0. The answer
        // below expects the same.
        QTest::newRow("result") << IndicatorState::result(QStringLiteral("x"), false) << false
                                << Appearance { 0, 0, fill, clear, 0, clear, 0, 0 };
        QTest::newRow("learnedTerms") << IndicatorState::learnedTerms({}) << false
                                      << pill(340, 32, token(Tokens::Color::ok, 0.42), 0.25, 6);
        QTest::newRow("askAnswer") << IndicatorState::askAnswer(QStringLiteral("x"), {}) << false
                                   << Appearance { 0, 0, fill, clear, 0, clear, 0, 0 };
        QTest::newRow("notice") << IndicatorState::notice(QStringLiteral("Cancelled")) << false
                                << pill(300, 32, token(Tokens::Color::accent, 0.35), 0.25, 6);
        QTest::newRow("actionConfirmation") << IndicatorState::actionConfirmation(QStringLiteral("Done")) << false
                                            << pill(300, 32, token(Tokens::Color::ok, 0.42), 0.25, 6);
        // Also 0 × 0, but unlike result and askAnswer it keeps a content opacity of 1.
        QTest::newRow("error") << IndicatorState::error(QStringLiteral("Failed")) << false
                               << Appearance { 0, 0, fill, clear, 0, clear, 0, 1 };
    }
    void pillAppearancePerState()
    {
        QFETCH(IndicatorState, state);
        QFETCH(bool, pasteTarget);
        QFETCH(Appearance, expected);
        const Appearance got = IndicatorViewModel::pillAppearance(state, pasteTarget, false);
        // Compared field by field, so a failure names the value that differs.
        QCOMPARE(got.width, expected.width);
        QCOMPARE(got.height, expected.height);
        QCOMPARE(got.fill, expected.fill);
        QCOMPARE(got.border, expected.border);
        QCOMPARE(got.borderWidth, expected.borderWidth);
        QCOMPARE(got.shadow, expected.shadow);
        QCOMPARE(got.shadowRadius, expected.shadowRadius);
        QCOMPARE(got.contentOpacity, expected.contentOpacity);
    }

    // The panel is the capsule the view draws plus the margin around it, for every kind
    // sized that way; every other panel still holds its capsule.
    void panelHoldsThePill_data()
    {
        QTest::addColumn<IndicatorState>("state");
        const QList<IndicatorState> states { IndicatorState::hidden(), IndicatorState::idle(),
            IndicatorState::simple(Kind::recording), IndicatorState::simple(Kind::askRecording),
            IndicatorState::simple(Kind::askProcessing), IndicatorState::simple(Kind::processing),
            IndicatorState::simple(Kind::done), IndicatorState::simple(Kind::signInRequired),
            IndicatorState::simple(Kind::usageLimitReached), IndicatorState::simple(Kind::cleanupFailed),
            IndicatorState::result(QStringLiteral("x"), true), IndicatorState::learnedTerms({}),
            IndicatorState::askAnswer(QStringLiteral("x"), {}), IndicatorState::notice(QStringLiteral("n")),
            IndicatorState::actionConfirmation(QStringLiteral("a")), IndicatorState::error(QStringLiteral("e")) };
        // Ties the list to the presentation table: a row added there without a state here fails
        // before any data is set up. Only the number is compared, not which kinds are present.
        QCOMPARE(states.size(), qsizetype(IndicatorPresentation::rows.size()));
        for (const IndicatorState& state : states)
            QTest::newRow(qPrintable(IndicatorState::kindName(state.kind()))) << state;
    }
    void panelHoldsThePill()
    {
        QFETCH(IndicatorState, state);
        // A new controller for each row, so no state or position carries over from the one before.
        Fixture f;
        const IndicatorPresentation::Row& row = IndicatorPresentation::of(state.kind());
        const Appearance pill = IndicatorViewModel::pillAppearance(state, false, false);
        const QSize panel = f.controller->panelSize(state, false);
        // For these kinds the panel must match exactly. The casts drop fractions, which changes
        // nothing while capsule sizes are whole numbers.
        if (row.sizing == IndicatorPresentation::PanelSizing::pillPlusMargin) {
            QCOMPARE(panel, QSize(int(pill.width) + row.margin.width, int(pill.height) + row.margin.height));
            QVERIFY(row.margin.width > 0 && row.margin.height > 0);
        }
        // Holds for every kind, though it asks little of those whose capsule is 0 × 0.
        QVERIFY(panel.width() >= pill.width && panel.height() >= pill.height);
    }

    void theIdleBarFollowsTheAppearance()
    {
        // Only the last argument differs between these two calls: true gives the white bar, false
        // the black one, both at 0.55.
        QCOMPARE(IndicatorViewModel::pillAppearance(IndicatorState::idle(), false, true).fill, alpha(Qt::white, 0.55));
        QCOMPARE(IndicatorViewModel::pillAppearance(IndicatorState::idle(), false, false).fill, alpha(Qt::black, 0.55));
        // The accent outline follows the mode too.
        QCOMPARE(IndicatorViewModel::pillAppearance(IndicatorState::simple(Kind::askRecording), false, true).border,
            alpha(Tokens::resolve(Tokens::Color::accent, ThemeService::Mode::dark), 0.75));
    }

    void stateKeys_data()
    {
        // A key names the kind and adds only some of the state's details. Expansion, a raw result
        // and the message of a notice, action or error change it, while the text of a result does
        // not.
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("key");
        QTest::newRow("idle") << IndicatorState::idle() << false << "idle";
        QTest::newRow("idle expanded") << IndicatorState::idle() << true << "idle+expanded";
        QTest::newRow("hidden") << IndicatorState::hidden() << false << "hidden";
        QTest::newRow("recording") << IndicatorState::simple(Kind::recording) << false << "recording";
        QTest::newRow("usage") << IndicatorState::simple(Kind::usageLimitReached) << false << "usageLimitReached";
        QTest::newRow("result") << IndicatorState::result(QStringLiteral("text"), true) << false << "result";
        // Same text as the row above. The false flag alone adds the ":raw" suffix.
        QTest::newRow("result raw") << IndicatorState::result(QStringLiteral("text"), false) << false << "result:raw";
        QTest::newRow("terms") << IndicatorState::learnedTerms({}) << false << "learnedTerms";
        QTest::newRow("answer") << IndicatorState::askAnswer(QStringLiteral("a"), {}) << false << "askAnswer";
        QTest::newRow("notice") << IndicatorState::notice(QStringLiteral("Kept in History")) << false
                                << "notice:Kept in History";
        // The prefix is "action", shorter than the kind's own name, so the key cannot be built
        // from the kind name alone.
        QTest::newRow("action") << IndicatorState::actionConfirmation(QStringLiteral("Opened")) << false
                                << "action:Opened";
        // The message goes into the key unescaped, markup included.
        QTest::newRow("error") << IndicatorState::error(QStringLiteral("<b>x</b>")) << false << "error:<b>x</b>";
    }
    void stateKeys()
    {
        QFETCH(IndicatorState, state);
        QFETCH(bool, expanded);
        QFETCH(QString, key);
        QCOMPARE(IndicatorViewModel::stateKey(state, expanded), key);
    }

    void labelsAndIdentifiers_data()
    {
        // The kind travels as an int and is cast back in the test, so values streamed into this
        // column need int(...) around them.
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("identifier");
        // Qt Test requires a streamed value to have exactly its column's type. The target is
        // therefore declared as an optional, and rows without one spell out an empty optional.
        // Plain literals are fine for the QString columns, since Qt Test converts them.
        const std::optional<QString> notes = QStringLiteral("Notes");
        QTest::newRow("processing") << int(Kind::processing) << std::optional<QString>() << "Processing"
                                    << "recording.indicator.processing";
        // The target changes the label but not the identifier, which depends on the kind alone and
        // so stays stable for whoever looks the element up.
        QTest::newRow("processing, Notes") << int(Kind::processing) << notes << "Processing, will paste into Notes"
                                           << "recording.indicator.processing";
        QTest::newRow("done") << int(Kind::done) << std::optional<QString>() << "Done"
                              << "recording.indicator.done";
        QTest::newRow("done, Notes") << int(Kind::done) << notes << "Done, pasted into Notes"
                                     << "recording.indicator.done";
    }
    void labelsAndIdentifiers()
    {
        QFETCH(int, kind);
        QFETCH(std::optional<QString>, target);
        QFETCH(QString, label);
        QFETCH(QString, identifier);
        QCOMPARE(IndicatorViewModel::statusLabel(Kind(kind), target), label);
        QCOMPARE(IndicatorViewModel::statusIdentifier(Kind(kind)), identifier);
    }

    void recordingLabels()
    {
        // Without a target the label is the bare word. With one, the name is added as it stands,
        // spaces included.
        QCOMPARE(IndicatorViewModel::recordingLabel(std::nullopt), QStringLiteral("Recording"));
        QCOMPARE(IndicatorViewModel::recordingLabel(QStringLiteral("Text Editor")),
            QStringLiteral("Recording, will paste into Text Editor"));
    }

    void pillOffsets_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("offset");
        QTest::newRow("collapsed") << false << 40.0 << int(IndicatorPosition::bottomMiddle) << 0.0;
        // The expected shift is half of what the height has above 40: (52 − 40) / 2 = 6. It is
        // positive at the bottom and has the opposite sign at the top.
        QTest::newRow("bottom") << true << 52.0 << int(IndicatorPosition::bottomMiddle) << 6.0;
        QTest::newRow("top") << true << 52.0 << int(IndicatorPosition::topMiddle) << -6.0;
        // At exactly 40 there is nothing left over, so the shift is zero even when expanded.
        QTest::newRow("cluster height") << true << 40.0 << int(IndicatorPosition::topMiddle) << 0.0;
    }
    void pillOffsets()
    {
        QFETCH(bool, expanded);
        QFETCH(double, height);
        QFETCH(int, position);
        QFETCH(double, offset);
        // QCOMPARE allows doubles a tolerance relative to their size, so the rows that expect 0.0
        // need exactly zero.
        QCOMPARE(IndicatorViewModel::pillOffsetY(expanded, height, IndicatorPosition(position)), offset);
    }

    void followsTheController()
    {
        Fixture f;
        // Attached after the Fixture has connected the model, so only signals caused by the steps
        // below are counted.
        QSignalSpy changed(&f.model, &IndicatorViewModel::changed);
        f.controller->show(IndicatorState::simple(Kind::processing));
        // At least one, not exactly one: a single change of state may be announced several times.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(f.model.kind(), Kind::processing);
        QCOMPARE(f.model.pillWidth(), 36.0);
        // The root is always the panel's size, whatever the pill's.
        QCOMPARE(QSizeF(f.model.outerWidth(), f.model.outerHeight()), QSizeF(52, 38));
        // The capsule shrinks to nothing while the root keeps the panel's size, so the two must
        // not be derived from each other.
        f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        QCOMPARE(f.model.pillWidth(), 0.0);
        QCOMPARE(QSizeF(f.model.outerWidth(), f.model.outerHeight()),
            QSizeF(f.controller->panelSize(f.controller->state(), false)));
        QVERIFY(f.model.isResult());

        // Idle: the bar target shows until the pill expands; the cluster hugs the edge.
        f.controller->show(IndicatorState::idle());
        // Relies on the pill still being collapsed. The steps that follow build on one another:
        // expand first, then move the position while expanded.
        QVERIFY(f.model.showsIdleBarTarget());
        QCOMPARE(f.model.stateKey(), QStringLiteral("idle"));
        f.controller->expand();
        QVERIFY(!f.model.showsIdleBarTarget());
        QCOMPARE(f.model.stateKey(), QStringLiteral("idle+expanded"));
        // With the temporary defaults the position is not at the top, so the change below is what
        // flips the anchor.
        QVERIFY(!f.model.clusterAnchoredTop());
        f.controller->setPosition(IndicatorPosition::topMiddle);
        QVERIFY(f.model.clusterAnchoredTop());
        // Read while idle, so the message must be available without the usage limit state being
        // shown.
        QCOMPARE(f.model.usageLimitMessage(), QStringLiteral("You've reached your usage limit."));
    }

    void drawnShapeFollowsTheCapsule()
    {
        // A 40 × 6 bar: its rows narrow toward the ends; the middle keeps the width.
        const QList<QRect> bar = IndicatorViewModel::capsuleShape(QRectF(85, 17, 40, 6));
        // Checked first, because the call to bar.first() further down needs at least one
        // rectangle.
        QVERIFY(!bar.isEmpty());
        QRect bounds;
        for (const QRect& r : bar)
            bounds |= r;
        // The union must equal the rectangle exactly: the rounding may narrow rows but must not
        // lose an edge row or spill outside.
        QCOMPARE(bounds, QRect(85, 17, 40, 6));
        QVERIFY(bar.first().width() < 40);
        // A tall capsule is no wider than its rectangle anywhere and is one piece in the
        // middle.
        const QList<QRect> pill = IndicatorViewModel::capsuleShape(QRectF(10, 10, 64, 24));
        for (const QRect& r : pill)
            QVERIFY(QRect(10, 10, 64, 24).contains(r));
        // Some rectangle must span the full 64, otherwise the rounding would have eaten into the
        // straight middle.
        QVERIFY(std::any_of(pill.begin(), pill.end(), [](const QRect& r) { return r.width() == 64; }));
        // An empty rectangle gives no rows at all, not one empty row.
        QVERIFY(IndicatorViewModel::capsuleShape(QRectF()).isEmpty());

        // This model has no controller: reporting a drawn rectangle works without one.
        IndicatorViewModel model;
        QSignalSpy shapes(&model, &IndicatorViewModel::drawnShapeChanged);
        model.reportDrawnRect(QRectF(85, 17, 40, 6), true);
        model.reportDrawnRect(QRectF(85, 17, 40, 6), true);
        // The second report is identical to the first and must not be announced again, so a view
        // that reports the same geometry repeatedly causes no further work in whatever listens.
        QCOMPARE(shapes.size(), 1);
        QCOMPARE(model.drawnShape(), bar);
        // A card keeps its own corners.
        model.reportDrawnRect(QRectF(10, 10, 332, 120), true, 16);
        // The radius of 16 has to reach the shape. It is well below 60, half the card's height, at
        // which the ends would be fully round.
        QCOMPARE(model.drawnShape(), IndicatorViewModel::capsuleShape(QRectF(10, 10, 332, 120), 16));
    }
};

QUORVIK_TEST_MAIN(tst_IndicatorViewModel)

} // namespace IndicatorViewModelTests

#include "tst_IndicatorViewModel.moc"
