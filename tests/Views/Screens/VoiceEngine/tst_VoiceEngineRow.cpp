/*
 * Checks what a voice-engine row shows and when it announces a change, with no window involved.
 * The tests build a VoiceEngineRowModel, feed it an active flag and an action through update(),
 * and read back status, texts, progress, opacity and outline; the remaining ones compare actions
 * directly or call the free text functions. Two slots have no table and count changed signals over
 * a sequence of updates, where the order of the calls is what is tested.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineRow.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace VoiceEngineRowTests {

using namespace quorvik;
using namespace quorvik::VoiceEngineRowActions;
using Color = Tokens::Color;
using Status = VoiceEngineRowModel::Status;

class tst_VoiceEngineRow : public QObject {
    Q_OBJECT
private slots:
    // Member-wise: the same case and every payload equal, fractions compared exactly.
    void actionEquality_data()
    {
        QTest::addColumn<VoiceEngineRowAction>("a");
        QTest::addColumn<VoiceEngineRowAction>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("two fractions of one download")
            << VoiceEngineRowAction(Downloading { 0.5 }) << VoiceEngineRowAction(Downloading { 0.51 }) << false;
        QTest::newRow("the same fraction")
            << VoiceEngineRowAction(Downloading { 0.5 }) << VoiceEngineRowAction(Downloading { 0.5 }) << true;
        // This row and the next vary one text each, so a comparison that ignores either the reason
        // or the label fails in one of them.
        QTest::newRow("retry: same label, other reason")
            << VoiceEngineRowAction(Retry { QStringLiteral("a"), QStringLiteral("Download failed") })
            << VoiceEngineRowAction(Retry { QStringLiteral("b"), QStringLiteral("Download failed") }) << false;
        QTest::newRow("retry: same reason, other label")
            << VoiceEngineRowAction(Retry { QStringLiteral("a"), QStringLiteral("Download failed") })
            << VoiceEngineRowAction(Retry { QStringLiteral("a"), QStringLiteral("Load failed") }) << false;
        QTest::newRow("retry: both texts equal")
            << VoiceEngineRowAction(Retry { QStringLiteral("a"), QStringLiteral("b") })
            << VoiceEngineRowAction(Retry { QStringLiteral("a"), QStringLiteral("b") }) << true;
        QTest::newRow("unavailable: other reasons")
            << VoiceEngineRowAction(Unavailable { QStringLiteral("x") })
            << VoiceEngineRowAction(Unavailable { QStringLiteral("y") }) << false;
        QTest::newRow("activate and checking")
            << VoiceEngineRowAction(Activate {}) << VoiceEngineRowAction(Checking {}) << false;
        QTest::newRow("activate and activate")
            << VoiceEngineRowAction(Activate {}) << VoiceEngineRowAction(Activate {}) << true;
        QTest::newRow("checking and checking")
            << VoiceEngineRowAction(Checking {}) << VoiceEngineRowAction(Checking {}) << true;
        // A fraction of zero must not make a download equal to an action built without a payload:
        // the case counts before the contents.
        QTest::newRow("downloading 0 is not activate")
            << VoiceEngineRowAction(Downloading { 0 }) << VoiceEngineRowAction(Activate {}) << false;
    }
    void actionEquality()
    {
        QFETCH(VoiceEngineRowAction, a);
        QFETCH(VoiceEngineRowAction, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        // Checked in both orders, since a comparison that inspects just its left operand could
        // pass one way and fail the other.
        QCOMPARE(b == a, equal);
    }

    // The row holds the progress at the percent it shows.
    void download_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("bar");
        // The free function keeps the fraction as it is, while the model holds it rounded to the
        // shown percent: 0.125 gives a bar of 0.125 and a rowBar of 0.13.
        QTest::addColumn<double>("rowBar");
        QTest::newRow("0") << 0.0 << "Downloading 0%" << 0.0 << 0.0;
        // 0.125 * 100 is exactly 12.5 in binary, so this is a true tie; rounding half to even
        // would print 12%.
        QTest::newRow("0.125: the half rounds away from zero") << 0.125 << "Downloading 13%" << 0.125 << 0.13;
        QTest::newRow("0.42") << 0.42 << "Downloading 42%" << 0.42 << 0.42;
        // The text reaches 100%, and the row's bar is full, slightly before the download ends:
        // 99.5 rounds up to 100.
        QTest::newRow("0.995") << 0.995 << "Downloading 100%" << 0.995 << 1.0;
        QTest::newRow("1") << 1.0 << "Downloading 100%" << 1.0 << 1.0;
        // A plain clamp to 0..1 would turn infinity into 1 and fill the bar. Both values that are
        // not finite count as no progress instead.
        QTest::newRow("NaN: 0 and an empty bar")
            << std::numeric_limits<double>::quiet_NaN() << "Downloading 0%" << 0.0 << 0.0;
        QTest::newRow("infinity: 0 and an empty bar")
            << std::numeric_limits<double>::infinity() << "Downloading 0%" << 0.0 << 0.0;
    }
    void download()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QFETCH(double, bar);
        QFETCH(double, rowBar);
        QCOMPARE(VoiceEngineRow::downloadingText(progress), text);
        QCOMPARE(VoiceEngineRow::barValue(progress), bar);
        VoiceEngineRowModel row(VoiceEngine::parakeet);
        // The first argument, the active flag, has to be false here: an active row reports
        // Status::active whatever its action is.
        row.update(false, false, Downloading { progress });
        QCOMPARE(row.status(), Status::downloading);
        QCOMPARE(row.downloadingText(), text);
        QCOMPARE(row.progress(), rowBar);
    }

    // Progress within the shown percent redraws nothing; the next percent does.
    void onlyANewPercentRedraws()
    {
        VoiceEngineRowModel row(VoiceEngine::parakeet);
        row.update(false, false, Downloading { 0.421 });
        // Attached after the first update, so the counts below cover just the updates that follow.
        QSignalSpy changed(&row, &VoiceEngineRowModel::changed);
        row.update(false, false, Downloading { 0.4249 });
        QCOMPARE(changed.size(), 0);
        // 0.421 and 0.4249 both show as 42, while 0.425 * 100 = 42.5 rounds up to 43.
        row.update(false, false, Downloading { 0.425 });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(row.downloadingText(), QStringLiteral("Downloading 43%"));
    }

    // The active pill wins over any action; only a listed unavailable row is dimmed.
    void statusAndLook_data()
    {
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<VoiceEngineRowAction>("action");
        QTest::addColumn<Status>("status");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("outline");
        QTest::addColumn<double>("outlineWidth");
        // Used in an active and in a listed row, so the pair shows that the dimming needs both
        // conditions: listed gives 0.55 and active gives 1.0 for the same action.
        const VoiceEngineRowAction unavailable = Unavailable { QStringLiteral("Requires the Parakeet runtime") };
        // outlineColor() is compared as an int, so the colour tokens are converted here once for
        // the whole table.
        const int accent = int(Color::accent);
        const int rule = int(Color::rule);
        QTest::newRow("active, unavailable") << true << unavailable << Status::active << 1.0 << accent << 1.5;
        QTest::newRow("active, downloading")
            << true << VoiceEngineRowAction(Downloading { 0.3 }) << Status::active << 1.0 << accent << 1.5;
        QTest::newRow("listed, unavailable") << false << unavailable << Status::unavailable << 0.55 << rule << 0.5;
        QTest::newRow("listed, downloading")
            << false << VoiceEngineRowAction(Downloading { 0.3 }) << Status::downloading << 1.0 << rule << 0.5;
        QTest::newRow("listed, retry") << false
                                       << VoiceEngineRowAction(Retry { QStringLiteral("r"), QStringLiteral("l") })
                                       << Status::retry << 1.0 << rule << 0.5;
        QTest::newRow("listed, activate")
            << false << VoiceEngineRowAction(Activate {}) << Status::activate << 1.0 << rule << 0.5;
        QTest::newRow("listed, checking")
            << false << VoiceEngineRowAction(Checking {}) << Status::checking << 1.0 << rule << 0.5;
    }
    void statusAndLook()
    {
        QFETCH(bool, isActive);
        QFETCH(VoiceEngineRowAction, action);
        QFETCH(Status, status);
        QFETCH(double, opacity);
        QFETCH(int, outline);
        QFETCH(double, outlineWidth);
        VoiceEngineRowModel row(VoiceEngine::appleSpeech);
        // A fresh row for each table entry, so the result cannot depend on the state an earlier
        // entry left behind.
        row.update(isActive, false, action);
        QCOMPARE(row.status(), status);
        QCOMPARE(row.opacity(), opacity);
        QCOMPARE(row.outlineColor(), outline);
        QCOMPARE(row.outlineWidth(), outlineWidth);
    }

    void background_data()
    {
        QTest::addColumn<bool>("isPreviewed");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<Color>("color");
        QTest::newRow("previewed and hovered: still the preview") << true << true << Color::chipActive;
        QTest::newRow("previewed") << true << false << Color::chipActive;
        QTest::newRow("hovered") << false << true << Color::chipHover;
        QTest::newRow("neither") << false << false << Color::paper2;
    }
    void background()
    {
        QFETCH(bool, isPreviewed);
        QFETCH(bool, hovering);
        QFETCH(Color, color);
        VoiceEngineRowModel row(VoiceEngine::cloud);
        // Preview and hover are passed as arguments, so the row is asked as constructed, with no
        // update() before it.
        QCOMPARE(row.backgroundFor(isPreviewed, hovering), int(color));
    }

    void texts_data()
    {
        QTest::addColumn<VoiceEngine>("engine");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("accuracy");
        // These are the same ratings the hero card's test expects of its gauges, such as 95 and 85
        // for Parakeet, so a changed rating has to be updated in both tables.
        QTest::newRow("cloud") << VoiceEngine::cloud << "Speed 90%"
                               << "Acc 98%";
        QTest::newRow("appleSpeech") << VoiceEngine::appleSpeech << "Speed 70%"
                                     << "Acc 55%";
        QTest::newRow("parakeet") << VoiceEngine::parakeet << "Speed 95%"
                                  << "Acc 85%";
    }
    void texts()
    {
        QFETCH(VoiceEngine, engine);
        QFETCH(QString, speed);
        QFETCH(QString, accuracy);
        QCOMPARE(VoiceEngineRow::speedText(engine), speed);
        QCOMPARE(VoiceEngineRow::accuracyText(engine), accuracy);
    }

    // A redraw with nothing new tells nobody.
    void announcesOnlyChanges()
    {
        VoiceEngineRowModel row(VoiceEngine::parakeet);
        QSignalSpy changed(&row, &VoiceEngineRowModel::changed);
        // The first update takes the row from its constructed state to downloading and signals
        // once. The second brings equal values and adds nothing; 0.51 then moves the percent from
        // 50 to 51 and makes it two.
        row.update(false, false, Downloading { 0.5 });
        row.update(false, false, Downloading { 0.5 });
        QCOMPARE(changed.size(), 1);
        row.update(false, false, Downloading { 0.51 });
        QCOMPARE(changed.size(), 2);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineRow)

} // namespace VoiceEngineRowTests

#include "tst_VoiceEngineRow.moc"
