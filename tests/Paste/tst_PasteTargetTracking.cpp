/*
 * Feeds scripted paste attempts to PasteTargetTracking and compares the resulting report bodies,
 * log lines and request JSON with exact expectations. An attempt carries a snapshot taken before
 * the keystroke plus the result of posting it; for a posted one, the tracker waits to fixed
 * offsets from the keystroke, reads the field's character count again and judges the paste by the
 * difference. Most tests call makeReport with the waiting and counting replaced by Script, so they
 * run without real delays. The last one calls track instead, and follows a report through the
 * accessibility reader and the reporter to a test backend.
 */
#include "Assistant/Reports/PasteTargetReporter.h"
#include "Paste/PasteTargetTracking.h"
#include "Paste/PasteVerification.h"
#include "Paste/PasteWebHost.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeTokenSource.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PasteTargetTrackingTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
// An arbitrary fixed instant. Waiting is scripted, so it is not compared with a real clock, and
// subtracting it from a requested instant gives an exact offset such as 300 or 1200 ms.
const ContinuousInstant postedAt = ContinuousInstant(1000s);

// Sorted, so a comparison depends on which keys are present and not on their order. An absent
// optional field must leave no key at all.
QStringList keys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// The checks' waits, as milliseconds after the keystroke, and scripted counts.
struct Script {
    QList<qint64> waits;
    // Replies for successive reads, used up from the front. A nullopt entry stands for a field
    // whose count cannot be read at that check.
    QList<std::optional<qint64>> counts;
    int reads = 0;
    // The returned callable holds this, so the Script has to outlive the report task. The tests
    // ensure that by blocking in QCoro::waitFor while the Script is still a local.
    PasteTargetTracking::WaitUntil waitUntil()
    {
        return [this](ContinuousInstant at) -> QCoro::Task<> {
            // Records the requested instant as an offset and finishes at once, so a check due 1200
            // ms after the keystroke takes no real time.
            waits.append(std::chrono::duration_cast<std::chrono::milliseconds>(at - postedAt).count());
            co_return;
        };
    }
    PasteTargetTracking::ReadCount readCount()
    {
        return [this](const AccessibilityReader::Element&) {
            ++reads;
            // takeFirst needs a non-empty list. Once the script runs out, a further read counts as
            // unreadable, and the reads counter still exposes it.
            return counts.isEmpty() ? std::nullopt : counts.takeFirst();
        };
    }
};

// Builds an attempt whose keystroke went out at postedAt into an editable field. before and
// selected are the character count and selection length at snapshot time, with nullopt meaning
// unknown; element set to false leaves the snapshot without a field to read again.
PasteAttempt posted(std::optional<qint64> before, std::optional<qint64> selected, bool element = true)
{
    PasteAttempt attempt;
    attempt.snapshot.focus = EditableFocus::editable;
    attempt.snapshot.role = QStringLiteral("text");
    attempt.snapshot.characterCount = before;
    attempt.snapshot.selectedLength = selected;
    if (element)
        attempt.snapshot.element = FakeAccessibilityReader::node(QStringLiteral("text"));
    attempt.result = PasteAttempt::Result::posted(postedAt);
    return attempt;
}

} // namespace

class tst_PasteTargetTracking : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the snapshot, the counts read afterwards and the expected verdict. The pasted
    // text is 5 long throughout. delta is the new count minus the count before, delay is the
    // offset of the deciding check, and waits lists all offsets that were waited for.
    void verification_data()
    {
        QTest::addColumn<std::optional<qint64>>("before");
        QTest::addColumn<std::optional<qint64>>("selected");
        QTest::addColumn<bool>("element");
        QTest::addColumn<QList<std::optional<qint64>>>("counts");
        QTest::addColumn<PasteTrackingOutcome>("outcome");
        QTest::addColumn<std::optional<qint64>>("delta");
        QTest::addColumn<std::optional<qint64>>("delay");
        QTest::addColumn<QList<qint64>>("waits");

        using C = QList<std::optional<qint64>>;
        const std::optional<qint64> none;
        auto n = [](qint64 v) { return std::optional<qint64>(v); };
        // Without a starting count no difference can be formed, so waiting would gain nothing and
        // the report carries neither delta nor delay.
        QTest::newRow("no count before: no wait, no read")
            << none << n(0) << true << C {} << PasteTrackingOutcome::unverified << none << none << QList<qint64> {};
        // 9 - 4 = 5 settles it at the first check, so the 1200 ms wait is not requested.
        QTest::newRow("grew at 300") << n(4) << n(0) << true << C { 9 } << PasteTrackingOutcome::verified << n(5)
                                     << n(300) << QList<qint64> { 300 };
        // The first read still equals the starting count, which leads to the second check. There 7
        // - 4 = 3 counts as verified although the text is 5 long: a change is enough, an exact
        // match is not required.
        QTest::newRow("grew at 1200, against the snapshot")
            << n(4) << n(0) << true << C { 4, 7 } << PasteTrackingOutcome::verified << n(3) << n(1200)
            << QList<qint64> { 300, 1200 };
        // Pasting 5 characters over 8 selected ones takes the count from 10 to 10 - 8 + 5 = 7. A
        // negative delta therefore verifies a paste just as growth does.
        QTest::newRow("shrank") << n(10) << n(8) << true << C { 7 } << PasteTrackingOutcome::verified << n(-3) << n(300)
                                << QList<qint64> { 300 };
        // With nothing selected, 5 pasted characters must change the count. Two reads of 4 are
        // thus evidence that the paste did not arrive, and the delta is a real 0, not an absent
        // value.
        QTest::newRow("no change though expected")
            << n(4) << n(0) << true << C { 4, 4 } << PasteTrackingOutcome::noChange << n(0) << n(1200)
            << QList<qint64> { 300, 1200 };
        // Replacing 5 selected characters with 5 new ones leaves the count at 5, so an unchanged
        // count proves neither success nor failure.
        QTest::newRow("no change, selection as long as the text")
            << n(5) << n(5) << true << C { 5, 5 } << PasteTrackingOutcome::unverified << n(0) << n(1200)
            << QList<qint64> { 300, 1200 };
        // An unknown selection might have been as long as the text, so an unchanged count has to
        // be treated as inconclusive here too.
        QTest::newRow("no change, selection unknown")
            << n(5) << none << true << C { 5, 5 } << PasteTrackingOutcome::unverified << n(0) << n(1200)
            << QList<qint64> { 300, 1200 };
        // An unreadable count ends the checks at once: there is no second wait, and the delay
        // names the check that failed.
        QTest::newRow("unreadable at 300") << n(4) << n(0) << true << C { none } << PasteTrackingOutcome::unverified
                                           << none << n(300) << QList<qint64> { 300 };
        QTest::newRow("unreadable at 1200") << n(4) << n(0) << true << C { 4, none } << PasteTrackingOutcome::unverified
                                            << none << n(1200) << QList<qint64> { 300, 1200 };
        // The wait still happens, but with no element the count reader is not called, and the
        // scripted 9 stays unused.
        QTest::newRow("a count but no element") << n(4) << n(0) << false << C { 9 } << PasteTrackingOutcome::unverified
                                                << none << n(300) << QList<qint64> { 300 };
    }
    void verification()
    {
        QFETCH(std::optional<qint64>, before);
        QFETCH(std::optional<qint64>, selected);
        QFETCH(bool, element);
        QFETCH(QList<std::optional<qint64>>, counts);
        QFETCH(PasteTrackingOutcome, outcome);
        QFETCH(std::optional<qint64>, delta);
        QFETCH(std::optional<qint64>, delay);
        QFETCH(QList<qint64>, waits);

        FakeWorkspace workspace;
        // A null accessibility reader is enough here, because counts come from the script passed
        // to makeReport.
        PasteTargetTracking tracking(nullptr, workspace);
        Script script;
        script.counts = counts;
        const auto body = QCoro::waitFor(tracking.makeReport(posted(before, selected, element),
            PasteTrackingContext { id, std::nullopt, 5 }, script.readCount(), script.waitUntil()));
        QCOMPARE(body.outcome, PasteTrackingOutcomes::rawValue(outcome));
        QCOMPARE(body.fieldCharDelta, delta);
        QCOMPARE(body.verifyDelayMs, delay);
        QCOMPARE(script.waits, waits); // offsets from the keystroke, never from the task's start
        // With an element, each wait is followed by exactly one read; without one, there are waits
        // but no reads.
        QCOMPARE(script.reads, element ? int(waits.size()) : 0);
        QVERIFY(!body.failureReason);
        QCOMPARE(body.textLength, 5);
    }

    void outcomeRawValues()
    {
        QStringList raw;
        for (const auto outcome : PasteTrackingOutcomes::all())
            raw << PasteTrackingOutcomes::rawValue(outcome);
        // Pins both the spelling and the order of the list. These strings go into the report, so
        // renaming one changes what the receiver sees.
        QCOMPARE(raw, (QStringList { "verified", "unverified", "no_change", "no_text_field", "failed" }));
        QCOMPARE(PasteTrackingOutcomes::fromRawValue("no_change"), PasteTrackingOutcome::noChange);
        // An unknown string gives nullopt and is not mapped to some default outcome.
        QCOMPARE(PasteTrackingOutcomes::fromRawValue("posted"), std::nullopt);
    }

    void notPostedAndNoTextField()
    {
        FakeWorkspace workspace;
        FakeAccessibilityReader reader;
        PasteTargetTracking tracking(&reader, workspace);
        Script script;

        // Starts from a complete posted attempt and replaces the result, so counts and an element
        // are available, yet the failure must keep them from being used.
        PasteAttempt failed = posted(4, 0);
        failed.result = PasteAttempt::Result::notPosted(PasteFailure::of(PasteFailure::Kind::clipboardWriteFailed));
        auto page = FakeAccessibilityReader::node(QStringLiteral("document web"));
        page->url = QStringLiteral("HTTPS://Docs.Example.COM:8443/page");
        // The address sits on the parent, not on the field itself, so the domain is found by going
        // up from the focused element.
        FakeAccessibilityReader::of(failed.snapshot.element).parent = page;
        failed.snapshot.targetApp = PasteAppIdentity { QStringLiteral("firefox"), QStringLiteral("Firefox"), {} };
        const QJsonObject json
            = QCoro::waitFor(tracking.makeReport(failed, PasteTrackingContext { id, std::nullopt, 5 },
                                 script.readCount(), script.waitUntil()))
                  .toJson();
        QCOMPARE(json.value("outcome").toString(), "failed");
        QCOMPARE(json.value("failureReason").toString(), "clipboard_write_failed");
        QCOMPARE(json.value("webDomain").toString(), "docs.example.com"); // still read after a failure
        // Nothing was typed, so there is no change to measure and both measurement keys are left
        // out.
        QVERIFY(!json.contains("fieldCharDelta") && !json.contains("verifyDelayMs"));
        QCOMPARE(keys(json.value("targetApp").toObject()), (QStringList { "bundleId", "name" }));
        QCOMPARE(script.waits.size(), 0);

        PasteAttempt none;
        none.snapshot.focus = EditableFocus::notEditable;
        none.snapshot.role = QStringLiteral("push button");
        none.result = PasteAttempt::Result::noTextField();
        const QJsonObject skipped
            = QCoro::waitFor(tracking.makeReport(none, PasteTrackingContext { id, std::nullopt, 3 }, script.readCount(),
                                 script.waitUntil()))
                  .toJson();
        QCOMPARE(skipped.value("outcome").toString(), "no_text_field");
        QVERIFY(!skipped.contains("failureReason"));
        // The focus is reported even though no paste was tried, since it explains why the attempt
        // was skipped.
        QCOMPARE(skipped.value("focus").toObject(),
            (QJsonObject { { "role", "push button" }, { "editable", "not_editable" } }));
        QVERIFY(!skipped.contains("targetApp") && !skipped.contains("startApp") && !skipped.contains("webDomain"));
        QCOMPARE(skipped.value("textLength").toInt(), 3);
    }

    void webHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("host");
        const std::optional<QString> none;
        QTest::newRow("https") << "https://mail.example.org/inbox?x=1" << std::optional<QString>("mail.example.org");
        QTest::newRow("capital host") << "http://WWW.Example.ORG/" << std::optional<QString>("www.example.org");
        QTest::newRow("capital scheme") << "HTTPS://example.org:8080/a" << std::optional<QString>("example.org");
        QTest::newRow("local file") << "file:///home/u/page.html" << none;
        QTest::newRow("other scheme") << "ftp://example.org/" << none;
        QTest::newRow("no host") << "https:///path" << none;
    }
    void webHost()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, host);
        QCOMPARE(PasteWebHost::host(QUrl(url)), host);
    }

    void startApp()
    {
        FakeWorkspace workspace;
        workspace.names.insert(QStringLiteral("org.example.Notes"), QStringLiteral("Notes"));
        PasteTargetTracking tracking(nullptr, workspace);
        QCOMPARE(tracking.startApp(std::nullopt), std::nullopt);
        // An identity with every part empty counts as no app, just like nullopt, so the report
        // gets no empty object.
        QCOMPARE(tracking.startApp(PasteAppIdentity {}), std::nullopt);
        // Not running and not installed: only the id.
        const auto gone = tracking.startApp(PasteAppIdentity { QStringLiteral("org.example.Gone"), {}, {} });
        QCOMPARE(gone, (PasteTargetReportBody::App { QStringLiteral("org.example.Gone"), {}, {} }));
        // The caller gives only the id; the display name is filled in from the workspace.
        QCOMPARE(tracking.startApp(PasteAppIdentity { QStringLiteral("org.example.Notes"), {}, {} })->name,
            QStringLiteral("Notes"));
        // A name without an id is still worth reporting and is passed on unchanged.
        QCOMPARE(tracking.startApp(PasteAppIdentity { {}, QStringLiteral("Shell"), {} }),
            (PasteTargetReportBody::App { {}, QStringLiteral("Shell"), {} }));
    }

    void logLine()
    {
        FakeWorkspace workspace;
        PasteTargetTracking tracking(nullptr, workspace);
        LogCapture capture(QStringLiteral("paste-target"));
        PasteTargetReportBody body;
        body.outcome = QStringLiteral("failed");
        body.failureReason = QStringLiteral("clipboard_write_failed");
        tracking.logOutcome(body, 7);
        body.outcome = QStringLiteral("verified");
        // The same body is used for both lines, so the old reason must be cleared or it would show
        // up in the verified one.
        body.failureReason.reset();
        body.targetApp = PasteTargetReportBody::App { QStringLiteral("firefox"), {}, {} };
        body.focus = PasteTargetReportBody::Focus { QStringLiteral("entry"), {}, QStringLiteral("editable") };
        body.webDomain = QStringLiteral("mail.example.org");
        body.fieldCharDelta = 5;
        body.verifyDelayMs = 300;
        tracking.logOutcome(body, 3);
        // Each line has all its fields in a fixed order. A missing app prints as "unknown", other
        // missing values as "-", and a web domain is masked as "<private>", so the log tells that
        // there was one without naming it.
        QCOMPARE(capture.lines(LogSeverity::info),
            (QStringList {
                "Paste target: outcome=failed reason=clipboard_write_failed app=unknown role=- host=- delta=- "
                "verify_ms=- probe_ms=7",
                "Paste target: outcome=verified reason=- app=firefox role=entry host=<private> delta=5 verify_ms=300 "
                "probe_ms=3",
            }));
    }

    // The whole road: the checks through the reader, the line, the report on the wire.
    void trackSendsTheReport()
    {
        TestBackend backend;
        const QString path = QStringLiteral("/functions/v1/report-paste-target");
        // The route has to exist before track runs, as the report is posted to it.
        backend.route("POST", path, ScriptedReply::empty(204));
        FakeTokenSource tokens;
        BackendHTTP http;
        PasteTargetReporter reporter(backend.url(path), tokens, http, QStringLiteral("anon-key"), 60s);

        FakeWorkspace workspace;
        FakeAccessibilityReader reader;
        PasteTargetTracking tracking(&reader, workspace);
        auto field = FakeAccessibilityReader::node(QStringLiteral("text"));
        // The field holds 5 characters now against 0 in the snapshot, so the first check sees 5 -
        // 0 = 5.
        field->characterCount = 5;
        PasteAttempt attempt;
        attempt.snapshot.focus = EditableFocus::editable;
        attempt.snapshot.role = QStringLiteral("text");
        attempt.snapshot.characterCount = 0;
        attempt.snapshot.selectedLength = 0;
        attempt.snapshot.element = field;
        attempt.snapshot.targetApp = PasteAppIdentity { QStringLiteral("org.example.Editor"), {}, {} };
        // Posted long ago: both check instants have passed, so nothing waits.
        attempt.result = PasteAttempt::Result::posted(ContinuousClock::now() - 5s);
        attempt.probeMs = 4;
        LogCapture capture(QStringLiteral("paste-target"));
        tracking.track(
            attempt, PasteTrackingContext { id, PasteAppIdentity { {}, QStringLiteral("Notes"), {} }, 5 }, reporter);
        // track is not awaited, so the test waits for the request to arrive before it looks at the
        // body.
        QVERIFY(backend.waitForRequests(1));
        const QJsonObject json = backend.lastRequest("POST", path).json();
        // The id is sent in upper case and without the braces that QUuid parsed.
        QCOMPARE(json.value("clientRecordingId").toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        QCOMPARE(keys(json),
            (QStringList { "clientRecordingId", "fieldCharDelta", "focus", "outcome", "startApp", "targetApp",
                "textLength", "verifyDelayMs" }));
        QCOMPARE(json.value("outcome").toString(), "verified");
        QCOMPARE(json.value("fieldCharDelta").toInt(), 5);
        // The delay is the check's nominal offset from the keystroke, not the 5 seconds that have
        // really passed.
        QCOMPARE(json.value("verifyDelayMs").toInt(), 300);
        QCOMPARE(json.value("targetApp").toObject(), (QJsonObject { { "bundleId", "org.example.Editor" } }));
        QCOMPARE(json.value("startApp").toObject(), (QJsonObject { { "name", "Notes" } }));
        QCOMPARE(json.value("focus").toObject(), (QJsonObject { { "role", "text" }, { "editable", "editable" } }));
        QCOMPARE(reader.timeouts.value(0), 20ms);
        QCOMPARE(capture.matching("outcome=verified").size(), 1);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PasteTargetTracking)

} // namespace PasteTargetTrackingTests

#include "tst_PasteTargetTracking.moc"
