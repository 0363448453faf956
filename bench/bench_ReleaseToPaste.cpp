// Release to paste in the program itself, as the end-to-end tests run it (run inside
// scripts/testenv): `quorvik` signed in against the test backend, which answers the
// transcription at once, with its verified clean-up; a PulseAudio pipe source speaking espeak-ng
// words and then a room's quiet, for 5 s and 60 s captures; the record binding held
// through XTest over the paste target's field. Before each capture the paste target
// either owns the clipboard (a few words of text and HTML) or has cleared it.
//
// Each capture's figures come from the program's own log: its stopwatch summary (every
// step from the release to the end), the microphone's tail ("capture stopped after N ms
// tail (drain D ms)"), the paste service's line written at the keystroke, and the
// timestamps of those lines. Reported, as medians:
// - release to paste: the stopwatch's stop_to_post_ms;
// - our own overhead: release to paste less the tail and the request's mark
//   ("network"); goals: at most 10 % of release to paste and at most 50 ms
//   (a third of the 150 ms tail);
// - the paste step, from the end of the focus snapshot ("paste_probe") to the
//   keystroke; goal: with an owner at most 1.5 times the empty clipboard's;
// - the tail's start after the release, from the log's timestamps (1 ms resolution);
//   goal: within 3 ms.
// QUORVIK_BENCH_RUNS sets the captures per case at 5 s (default 5); the 60 s cases run
// three, or none with QUORVIK_BENCH_LONG=0.
#include "EndToEnd/QuorvikSession.h"
#include "support/SpokenAudio.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString rawWords = QStringLiteral("hello from the release to paste benchmark");
const QString cleanWords = QStringLiteral("Hello from the release to paste benchmark.");

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One capture's figures, read from the program's log.
struct Capture {
    std::map<QString, double> marks; // in the stopwatch's order of names
    QStringList order;
    double releaseToPaste = -1;
    double tail = -1;
    double drain = -1;
    double tailStartAfterRelease = -1;
    double network = 0;
    double pasteStep = -1;
    double overhead() const { return releaseToPaste - tail - network; }
};

QDateTime stampOf(const QString& line)
{
    return QDateTime::fromString(line.section(u' ', 0, 0), Qt::ISODateWithMs);
}

// The figures of the latest capture in `log` (everything since `from`), none when its
// summary or its tail's line is missing.
std::optional<Capture> readCapture(const QString& log, qsizetype from)
{
    const QString part = log.mid(from);
    const QStringList lines = part.split(u'\n');
    static const QRegularExpression tailLine(
        QStringLiteral("capture stopped after (\\d+) ms tail \\(drain (\\d+) ms\\)"));
    static const QRegularExpression summaryHead(QStringLiteral("⏱ Pipeline \\((\\d+) ms total\\)"));
    static const QRegularExpression postedLine(QStringLiteral("(Posted|Pasted) \\d+ chars"));
    static const QRegularExpression markLine(QStringLiteral("^  (\\S+)\\s+(\\d+) ms$"));
    static const QRegularExpression fieldLine(QStringLiteral("^  ([a-z_]+)=(.*)$"));
    Capture capture;
    QDateTime tailEnd;
    QDateTime postedAt;
    double total = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto m = tailLine.match(lines[i]); m.hasMatch()) {
            capture.tail = m.captured(1).toDouble();
            capture.drain = m.captured(2).toDouble();
            tailEnd = stampOf(lines[i]);
        }
        if (postedLine.match(lines[i]).hasMatch())
            postedAt = stampOf(lines[i]);
        const auto head = summaryHead.match(lines[i]);
        if (!head.hasMatch())
            continue;
        total = head.captured(1).toDouble();
        capture.marks.clear();
        capture.order.clear();
        for (qsizetype j = i + 1; j < lines.size() && (lines[j].startsWith(QStringLiteral("  ")) || lines[j].isEmpty());
             ++j) {
            if (const auto f = fieldLine.match(lines[j]); f.hasMatch()) {
                if (f.captured(1) == QLatin1String("stop_to_post_ms"))
                    capture.releaseToPaste = f.captured(2).toDouble();
            } else if (const auto k = markLine.match(lines[j]); k.hasMatch()) {
                capture.marks[k.captured(1)] = k.captured(2).toDouble();
                capture.order << k.captured(1);
            }
        }
    }
    if (total < 0 || capture.tail < 0 || capture.releaseToPaste < 0 || !tailEnd.isValid() || !postedAt.isValid())
        return std::nullopt;
    // The paste service writes its line right after the keystroke: the release is
    // release-to-paste before it (the marks' sum would lose up to 1 ms a mark).
    const QDateTime release = postedAt.addMSecs(-qint64(capture.releaseToPaste));
    const QDateTime tailStart = tailEnd.addMSecs(-qint64(capture.tail + capture.drain));
    capture.tailStartAfterRelease = double(release.msecsTo(tailStart));
    for (const QString& name : { QStringLiteral("network"), QStringLiteral("cleanup") })
        capture.network += capture.marks.count(name) ? capture.marks[name] : 0;
    // The paste step runs from the focus snapshot's end to the keystroke; the mark after
    // it goes on to the history and the indicator.
    double beforePaste = 0;
    for (const QString& name : capture.order) {
        beforePaste += capture.marks[name];
        if (name == QLatin1String("paste_probe")) {
            capture.pasteStep = capture.releaseToPaste - beforePaste;
            break;
        }
    }
    return capture;
}

// A room's quiet: faint noise, which the capture keeps as audio.
std::vector<float> quiet(size_t samples)
{
    std::vector<float> out(samples);
    std::uint32_t state = 12345;
    for (float& s : out) {
        state = state * 1664525u + 1013904223u;
        s = (float(state >> 8) / float(1 << 24) - 0.5f) * 0.002f;
    }
    return out;
}

} // namespace

class bench_ReleaseToPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        speech = spokenSamples(rawWords, 200);
        QVERIFY2(speech, "espeak-ng and sox make the spoken words");
        // A verified clean-up in the transcription's own answer: one request.
        const QJsonObject answer { { QStringLiteral("text"), cleanWords }, { QStringLiteral("raw"), rawWords },
            { QStringLiteral("engine"), QStringLiteral("test-engine") }, { QStringLiteral("cleaned"), true },
            { QStringLiteral("ai_succeeded"), true }, { QStringLiteral("finish_reason"), QStringLiteral("stop") },
            { QStringLiteral("truncated"), false }, { QStringLiteral("integrity_verified"), true } };
        session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::json(200, answer));
        session.backend.route(
            "POST", QuorvikSession::cleanupPath, ScriptedReply::json(200, verifiedCleanupAnswer(rawWords, cleanWords)));
        QVERIFY(microphone.isReady());
        QVERIFY(session.start());
        QVERIFY2(target.start(), "the paste target did not come up with the focus");
        QVERIFY(waitUntilFrontmost(target));
    }

    void releaseToPaste_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("owner");
        const int runs
            = qEnvironmentVariableIsSet("QUORVIK_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUORVIK_BENCH_RUNS") : 5;
        QTest::addColumn<int>("runs");
        QTest::newRow("5 s, clipboard owner") << 5 << true << runs;
        QTest::newRow("5 s, empty clipboard") << 5 << false << runs;
        if (qEnvironmentVariable("QUORVIK_BENCH_LONG") == QLatin1String("0"))
            return;
        QTest::newRow("60 s, clipboard owner") << 60 << true << 3;
        QTest::newRow("60 s, empty clipboard") << 60 << false << 3;
    }

    void releaseToPaste()
    {
        QFETCH(int, seconds);
        QFETCH(bool, owner);
        QFETCH(int, runs);
        std::vector<float> samples = *speech;
        const size_t wanted = size_t(seconds) * 16000;
        if (samples.size() < wanted) {
            const std::vector<float> rest = quiet(wanted - samples.size());
            samples.insert(samples.end(), rest.begin(), rest.end());
        }
        // The microphone goes on after the release, as a real one does.
        const std::vector<float> after = quiet(16000);
        QList<double> releaseToPaste, overhead, pasteStep, tailStart, tail, network;
        std::map<QString, QList<double>> marks;
        QStringList order;
        for (int run = 0; run < runs; ++run) {
            QVERIFY(target.setField(QString()));
            const QByteArray own = owner ? "own text/plain=" + QByteArray("a few words").toBase64()
                    + " text/html=" + QByteArray("<p>a <b>few</b> words</p>").toBase64()
                                         : QByteArray("clear");
            QCOMPARE(target.ask(own), "ok");
            const qsizetype from = session.log().size();
            QVERIFY(dictate(session, microphone, samples, after));
            QTRY_COMPARE_WITH_TIMEOUT(target.fieldOnly(), cleanWords, 30000);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QString since = session.log().mid(from);
                    return since.contains(QStringLiteral("⏱ Pipeline"))
                        && since.contains(QStringLiteral("Clipboard restored"));
                },
                30000));
            const auto capture = readCapture(session.log(), from);
            QVERIFY2(capture, qPrintable(session.log().mid(from)));
            qInfo("  capture %d: release to paste %.0f ms, tail %.0f ms from %.0f ms, requests %.0f ms, paste step "
                  "%.0f ms",
                run + 1, capture->releaseToPaste, capture->tail, capture->tailStartAfterRelease, capture->network,
                capture->pasteStep);
            releaseToPaste << capture->releaseToPaste;
            overhead << capture->overhead();
            pasteStep << capture->pasteStep;
            tailStart << capture->tailStartAfterRelease;
            tail << capture->tail;
            network << capture->network;
            for (const QString& name : capture->order) {
                marks[name] << capture->marks.at(name);
                if (!order.contains(name))
                    order << name;
            }
        }
        const double total = median(releaseToPaste);
        const double own = median(overhead);
        qInfo("%d s, %s, %d captures (medians): release to paste %.0f ms; tail %.0f ms, starting %.0f ms after the "
              "release (goal 3); requests %.0f ms; our own %.0f ms = %.1f %% (goals 10 %%, 50 ms); paste step %.0f ms",
            seconds, owner ? "clipboard owner" : "empty clipboard", runs, total, median(tail), median(tailStart),
            median(network), own, 100.0 * own / total, median(pasteStep));
        QString steps;
        for (const QString& name : order)
            steps += QStringLiteral(" %1 %2;").arg(name).arg(median(marks[name]), 0, 'f', 0);
        qInfo("  steps:%s", qPrintable(steps));
        pasteSteps[{ seconds, owner }] = median(pasteStep);
        if (!owner && pasteSteps.count({ seconds, true }))
            qInfo("  paste step with an owner / empty: %.2f (goal 1.5)",
                pasteSteps[{ seconds, true }] / std::max(1.0, pasteSteps[{ seconds, false }]));
    }

private:
    std::optional<std::vector<float>> speech;
    QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
    PipeMicrophone microphone;
    PasteTargetProcess target { QStringLiteral(QUORVIK_PASTE_TARGET) };
    std::map<std::pair<int, bool>, double> pasteSteps;
};

QTEST_MAIN(bench_ReleaseToPaste)
#include "bench_ReleaseToPaste.moc"
