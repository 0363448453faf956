/*
 * Pins the text and the arithmetic of the stopwatch's summary, so a changed space, order or
 * rounding shows up here. A case builds a stopwatch through the helper, moves the hand-driven
 * clock in m_now, records marks and fields, and then compares either the rendered summary or the
 * raw lists. The stopwatch has to be built before the clock is moved, since its origin is the
 * clock's reading at that moment and the marks are measured from there. The note methods are
 * checked through the fields they write, in the order they write them.
 */
#include "Pipeline/PipelineStopwatch.h"

#include "support/TestEntry.h"

#include <QTest>

namespace PipelineStopwatchTests {

using namespace quorvik;
using namespace std::chrono_literals;

class tst_PipelineStopwatch : public QObject {
    Q_OBJECT

    ContinuousInstant m_now { 1000s };

    // With no origin given, the stopwatch starts at the current reading of m_now.
    PipelineStopwatch stopwatch(std::optional<ContinuousInstant> origin = std::nullopt)
    {
        // The lambda reads m_now at each call rather than copying it, so moving the member moves
        // time for a stopwatch that already exists. It holds this, so a stopwatch must not outlive
        // the test object.
        return PipelineStopwatch(origin, [this] { return m_now; });
    }

private slots:
    // Qt Test runs this before each test function and each data row, so time added by one case
    // does not carry over into the next.
    void init() { m_now = ContinuousInstant(1000s); }

    // With nothing recorded the summary is one line without a trailing newline, and rid, engine
    // and path are left out until they are set.
    void emptyRecordIsTheHeaderAlone()
    {
        auto sw = stopwatch();
        QCOMPARE(sw.summary(), QStringLiteral("⏱ Pipeline (0 ms total)"));
        sw.rid = QStringLiteral("1a2b3c4d");
        sw.engine = QStringLiteral("cloud");
        // The header shows the raw value on_device, not the enumerator's spelling, and keeps the
        // order rid, engine, path.
        sw.path = PipelinePath::onDevice;
        QCOMPARE(sw.summary(), QStringLiteral("⏱ Pipeline (0 ms total) rid=1a2b3c4d engine=cloud path=on_device"));
    }

    void summaryLayout_data()
    {
        QTest::addColumn<bool>("withFields");
        QTest::addColumn<bool>("withMarks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fields only") << true << false
                                     << QStringLiteral("⏱ Pipeline (0 ms total) path=batch\n  duration_ms=5000");
        // A name is padded to 16 characters, then come one space and the number right-aligned in
        // five: stop_record gets five padding spaces, the separator and three more before 12. The
        // longer name is not cut, it pushes its number to the right.
        QTest::newRow("marks only") << false << true
                                    << QStringLiteral("⏱ Pipeline (1512 ms total) path=batch\n"
                                                      "  stop_record         12 ms\n"
                                                      "  accepted_result_saved  1500 ms");
        // The empty line parts the fields from the marks, so it appears just when both are there.
        QTest::newRow("both") << true << true
                              << QStringLiteral("⏱ Pipeline (1512 ms total) path=batch\n"
                                                "  duration_ms=5000\n"
                                                "\n"
                                                "  stop_record         12 ms\n"
                                                "  accepted_result_saved  1500 ms");
    }
    void summaryLayout()
    {
        QFETCH(bool, withFields);
        QFETCH(bool, withMarks);
        QFETCH(QString, expected);
        auto sw = stopwatch();
        sw.path = PipelinePath::batch;
        if (withFields)
            sw.set(QStringLiteral("duration_ms"), QStringLiteral("5000"));
        if (withMarks) {
            m_now += 12900us; // 12.9 ms is recorded as 12
            sw.mark(QStringLiteral("stop_record"));
            m_now += 1500ms;
            sw.mark(QStringLiteral("accepted_result_saved")); // longer than the 16-character column
        }
        QCOMPARE(sw.summary(), expected);
    }

    // A number of six digits overflows its five-character column: it is neither cut nor allowed to
    // swallow the separating space.
    void wideNumberIsWrittenWhole()
    {
        auto sw = stopwatch();
        m_now += 123456ms;
        sw.mark(QStringLiteral("network"));
        QCOMPARE(sw.summary(), QStringLiteral("⏱ Pipeline (123456 ms total)\n  network          123456 ms"));
    }

    // Setting a key again replaces the value where it stands. Appending instead would give b=2
    // before a=3, or a second line for a.
    void settingAKeyTwiceKeepsItsPlace()
    {
        auto sw = stopwatch();
        sw.set(QStringLiteral("a"), QStringLiteral("1"));
        sw.set(QStringLiteral("b"), QStringLiteral("2"));
        sw.set(QStringLiteral("a"), QStringLiteral("3"));
        QCOMPARE(sw.summary(), QStringLiteral("⏱ Pipeline (0 ms total)\n  a=3\n  b=2"));
    }

    void markAtAnInstant()
    {
        auto sw = stopwatch();
        m_now += 50ms;
        // A missing instant records no mark at all, not one of 0 ms, and the 50 ms gone by stay
        // open for the next mark.
        sw.mark(QStringLiteral("nothing"), std::nullopt);
        QVERIFY(sw.marks().isEmpty());
        QCOMPARE(sw.lastMark(), sw.origin());

        // The length comes from the given instant, not from the clock: 30 ms after the origin,
        // although the clock already reads 50.
        sw.mark(QStringLiteral("paste_probe"), sw.origin() + 30ms);
        QCOMPARE(sw.lastMark(), sw.origin() + 30ms);
        // Earlier than the last mark: 0 ms, and the last mark stays.
        sw.mark(QStringLiteral("late"), sw.origin() + 10ms);
        QCOMPARE(sw.lastMark(), sw.origin() + 30ms);
        // Without an instant the mark runs from the last mark to now: 50 - 30 = 20 ms. Had the
        // late mark moved the last mark back to 10, this would be 40 and time would be counted
        // twice.
        sw.mark(QStringLiteral("paste_final"));
        const QList<PipelineStopwatch::Mark> expected {
            { QStringLiteral("paste_probe"), 30 },
            { QStringLiteral("late"), 0 },
            { QStringLiteral("paste_final"), 20 },
        };
        QCOMPARE(sw.marks(), expected);
    }

    // One elapsed phase is written as two marks, the tail being a length measured elsewhere. The
    // tail is held between 0 and the phase, so head and tail together still make up the 1000 ms.
    void splitPhase_data()
    {
        QTest::addColumn<std::optional<std::int64_t>>("tailMs");
        QTest::addColumn<std::int64_t>("head");
        QTest::addColumn<std::int64_t>("tail");
        QTest::newRow("tail within") << std::optional<std::int64_t>(300) << std::int64_t(700) << std::int64_t(300);
        QTest::newRow("tail longer than the phase")
            << std::optional<std::int64_t>(5000) << std::int64_t(0) << std::int64_t(1000);
        // A negative tail becomes 0 and its mark is still written, unlike an absent tail, which
        // leaves a single mark.
        QTest::newRow("negative tail") << std::optional<std::int64_t>(-5) << std::int64_t(1000) << std::int64_t(0);
        // The -1 is the table's own sign for no second mark, it is not a length the stopwatch
        // returns.
        QTest::newRow("no tail") << std::optional<std::int64_t>() << std::int64_t(1000) << std::int64_t(-1);
    }
    void splitPhase()
    {
        QFETCH(std::optional<std::int64_t>, tailMs);
        QFETCH(std::int64_t, head);
        QFETCH(std::int64_t, tail);
        auto sw = stopwatch();
        m_now += 1000ms;
        sw.mark(QStringLiteral("stop_record"), QStringLiteral("local_asr"), tailMs);
        QList<PipelineStopwatch::Mark> expected { { QStringLiteral("stop_record"), head } };
        if (tail >= 0)
            expected.append({ QStringLiteral("local_asr"), tail });
        QCOMPARE(sw.marks(), expected);
        // Splitting does not shift the last mark: the next phase starts at the end of the whole
        // one, not at the end of the head.
        QCOMPARE(sw.lastMark(), m_now);
    }

    // The latency word compares the time to the post with the target and then with the 2000 ms
    // deadline. The target is inclusive: 1500 of 1500 is target-met, 1501 is grace-met, and 2001
    // is past the deadline.
    void noteDelivery_data()
    {
        QTest::addColumn<bool>("posted");
        QTest::addColumn<std::optional<std::int64_t>>("postedAfterMs");
        QTest::addColumn<std::int64_t>("targetMs");
        QTest::addColumn<QString>("fields");
        // Without a post the delivery counts as deadline-missed, although its -1 is numerically
        // below the target.
        QTest::newRow("not posted") << false << std::optional<std::int64_t>() << std::int64_t(1500)
                                    << QStringLiteral("stop_to_post_ms=-1 paste=not-posted latency=deadline-missed");
        // A post whose instant is unknown also reports -1, but here paste=posted tells it apart
        // from a paste that did not happen.
        QTest::newRow("posted, no instant") << true << std::optional<std::int64_t>() << std::int64_t(-1)
                                            << QStringLiteral("stop_to_post_ms=-1 paste=posted latency=target-met");
        QTest::newRow("on target") << true << std::optional<std::int64_t>(1500) << std::int64_t(1500)
                                   << QStringLiteral("stop_to_post_ms=1500 paste=posted latency=target-met");
        QTest::newRow("grace") << true << std::optional<std::int64_t>(1501) << std::int64_t(1500)
                               << QStringLiteral("stop_to_post_ms=1501 paste=posted latency=grace-met");
        QTest::newRow("late") << true << std::optional<std::int64_t>(2001) << std::int64_t(1500)
                              << QStringLiteral("stop_to_post_ms=2001 paste=posted latency=deadline-missed");
    }
    void noteDelivery()
    {
        QFETCH(bool, posted);
        QFETCH(std::optional<std::int64_t>, postedAfterMs);
        QFETCH(std::int64_t, targetMs);
        QFETCH(QString, fields);
        auto sw = stopwatch();
        std::optional<ContinuousInstant> at;
        if (postedAfterMs)
            at = sw.origin() + std::chrono::milliseconds(*postedAfterMs);
        // The instant is counted from the stopwatch's origin, so the clock itself need not move in
        // these rows.
        const auto delivery = sw.noteDelivery(posted, at, targetMs, 2000);
        QStringList written;
        for (const auto& [key, value] : sw.fields())
            written << key + QLatin1Char('=') + value;
        QCOMPARE(written.join(QLatin1Char(' ')), fields);
        QCOMPARE(delivery.stopToPostMs, postedAfterMs.value_or(-1));
    }

    void noteCleanup()
    {
        auto sw = stopwatch();
        // No trace means no call was made, and no fields are written. An empty trace, further
        // down, still writes its three fields with placeholders.
        sw.noteCleanup(std::nullopt, QStringLiteral("cleanup"));
        QVERIFY(sw.fields().isEmpty());

        CleanupCallTrace trace;
        trace.rttMs = 300;
        // The overhead is the round trip minus the server's time, 300 - 450 = -150, and is written
        // as it is instead of being raised to 0.
        trace.server.timeToTextMs = 450; // the server claims more than the round trip
        // The summary keeps the first eight characters, abcdef01.
        trace.server.traceId = QStringLiteral("abcdef0123456789");
        sw.noteCleanup(trace, QStringLiteral("cleanup"));
        // The second argument is the prefix of the field names, which keeps the retry's figures
        // from overwriting those of the first call.
        sw.noteCleanup(CleanupCallTrace {}, QStringLiteral("cleanup_retry"));
        QCOMPARE(sw.summary(),
            QStringLiteral("⏱ Pipeline (0 ms total)\n  cleanup_server_ms=450\n  cleanup_overhead_ms=-150\n"
                           "  cleanup_trace=abcdef01\n  cleanup_retry_server_ms=-\n  cleanup_retry_overhead_ms=-\n"
                           "  cleanup_retry_trace=none"));
    }

    void noteServerTimings()
    {
        auto sw = stopwatch();
        // The wait is written even when the server sent no timings of its own.
        sw.noteServerTimings(std::nullopt, 42);
        QCOMPARE(sw.summary(), QStringLiteral("⏱ Pipeline (0 ms total)\n  final_wait_ms=42"));

        auto full = stopwatch();
        LiveServerDebug debug;
        // The provider's word is lowered to final in the summary.
        debug.provider_completion = QStringLiteral("Final");
        debug.dg_final_ms = 210; // stands in when the provider's own figure is missing
        debug.cleanup_ms = 95;
        // A known false is written as false. An unset optional leaves its line out, as the sparse
        // case below shows.
        debug.cleanup_cache_hit = false;
        debug.cleanup_requests = 2;
        debug.model_truncated = true;
        full.noteServerTimings(debug, std::nullopt);
        QCOMPARE(full.summary(),
            QStringLiteral("⏱ Pipeline (0 ms total)\n  server_provider=final\n  provider_final_ms=210\n"
                           "  server_cleanup_ms=95\n  cleanup_cache_hit=false\n  cleanup_requests=2\n"
                           "  model_truncated=true"));

        auto sparse = stopwatch();
        LiveServerDebug little;
        little.provider_final_ms = 80;
        // Ignored here, because the provider's own 80 ms is present.
        little.dg_final_ms = 210;
        // Truncation is written when true and left out when false, unlike the cache hit. A wait of
        // 0 is still a measurement and gets its line.
        little.model_truncated = false;
        sparse.noteServerTimings(little, 0);
        QCOMPARE(sparse.summary(),
            QStringLiteral("⏱ Pipeline (0 ms total)\n  server_provider=none\n  provider_final_ms=80\n"
                           "  final_wait_ms=0"));
    }

    // The raw values end up in summaries, so they are pinned in both directions: a path gives its
    // text and the text gives back the path.
    void pathRawValues()
    {
        for (const auto& [path, raw] :
            { std::pair { PipelinePath::live, "live" }, std::pair { PipelinePath::onDevice, "on_device" },
                std::pair { PipelinePath::providerFinal, "provider_final" },
                std::pair { PipelinePath::lateFinal, "late_final" }, std::pair { PipelinePath::batch, "batch" } }) {
            QCOMPARE(PipelinePaths::rawValue(path), QString::fromLatin1(raw));
            QCOMPARE(PipelinePaths::fromRawValue(QString::fromLatin1(raw)), std::optional<PipelinePath>(path));
        }
        // The enumerator's spelling is not accepted as a raw value, and an unknown text gives no
        // path instead of a default.
        QVERIFY(!PipelinePaths::fromRawValue(QStringLiteral("onDevice")));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineStopwatch)

} // namespace PipelineStopwatchTests

#include "tst_PipelineStopwatch.moc"
