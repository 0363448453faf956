// Release to text in the field, in the program itself, as the end-to-end tests run it
// (run inside scripts/testenv): `quorvik` signed in against the test backend, which
// answers the transcription at once, with its verified clean-up; a PulseAudio pipe
// source speaking espeak-ng words and then a room's quiet, for 5 s and 60 s captures;
// the record binding held through XTest over the paste target's field. Two targets, by
// turns: the paste target's Qt line edit, which the accessibility bus knows, and a Tk
// entry, which it does not. Before each capture another program (xclip) owns the
// clipboard. The Qt field reads the clipboard once before its first capture, so that
// the figures hold its pastes and not its own first-read start.
//
// Each capture's figures come from the program's own log (its stopwatch summary, the
// microphone's tail, the paste service's line written at the keystroke, with their
// timestamps), from the target (the wall-clock moment its field's text changed, read
// once the field holds the text), and from the accessibility bus (dbus-monitor: every
// call from the program to the target, with its time). Reported, as medians:
// - release to text: from the release to the text in the field;
// - keystroke to text: from the keystroke to the text in the field; goal: into the
//   accessible field at most 1.5 times the plain field's plus 5 ms;
// - our own: release to text less the tail and the requests' marks ("network",
//   "cleanup"); goals: at most 10 % of release to text and at most a third of the tail;
// - calls to the target during the hand-over (keystroke to text; goal 0) and over the
//   whole dictation (from the press to the paste-target report, which ends the
//   paste's checks; goal 15), and those between the release and the keystroke, each
//   with its wait for the answer and when it went;
// - when the accessible target heard our keys: a Qt program on the accessibility bus
//   reports each key to the registry (NotifyListenersSync) and acts on it only once
//   answered, a wait of the target's own inside keystroke to text;
// - the tail's start after the release (goal 3 ms) and every stopwatch step.
// QUORVIK_BENCH_RUNS sets the captures per case at 5 s (default 5), one row each; the 60 s cases run
// five (with three, the median of a run moved by up to 2.3 ms from one run to the next), or none
// with QUORVIK_BENCH_LONG=0. QUORVIK_BENCH_PROGRAM runs another build of
// the program (a before/after comparison).
#include "CaptureLog.h"
#include "EndToEnd/QuorvikSession.h"
#include "LongRun.h"
#include "support/OutsideClipboard.h"
#include "support/SpokenAudio.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace quorvik;
using namespace quorvik::test;
using namespace quorvik::bench;

namespace {

const QString rawWords = QStringLiteral("hello from the release to paste benchmark");
const QString cleanWords = QStringLiteral("Hello from the release to paste benchmark.");

// Every method call on the accessibility bus, as dbus-monitor sees it: when, from
// which connection to which, and the process behind each connection.
class BusCalls {
public:
    struct Call {
        double atMs = 0; // wall clock, ms since 1970
        QString sender;
        QString destination;
        QString member;
        qint64 serial = 0;
        double answeredAt = 0; // wall clock, ms since 1970; 0 while unanswered
    };

    bool start()
    {
        QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
        const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
        if (!address.isValid())
            return false;
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address.value(), QStringLiteral("bench-a11y")));
        if (!m_bus->isConnected())
            return false;
        QObject::connect(&m_monitor, &QProcess::readyReadStandardOutput, [this] { take(); });
        m_monitor.start(QStringLiteral("dbus-monitor"),
            { QStringLiteral("--address"), address.value(), QStringLiteral("type='method_call'"),
                QStringLiteral("type='method_return'") });
        if (!m_monitor.waitForStarted(5000))
            return false;
        // Listening once it sees a call of ours.
        const QString self = m_bus->baseService();
        return QTest::qWaitFor(
            [&] {
                (void)m_bus->interface()->registeredServiceNames();
                take();
                return std::any_of(
                    m_calls.cbegin(), m_calls.cend(), [&](const Call& call) { return call.sender == self; });
            },
            10000);
    }
    ~BusCalls()
    {
        m_monitor.terminate();
        m_monitor.waitForFinished(3000);
    }

    // The calls from process `from` to process `to` in [begin, end].
    QList<Call> between(qint64 from, qint64 to, double begin, double end)
    {
        take();
        QList<Call> out;
        for (const Call& call : std::as_const(m_calls)) {
            if (call.atMs < begin || call.atMs > end)
                continue;
            if (pidOf(call.sender) == from && (to == 0 || pidOf(call.destination) == to))
                out << call;
        }
        return out;
    }

private:
    void take()
    {
        m_buffer += m_monitor.readAllStandardOutput();
        static const QRegularExpression head(
            QStringLiteral("^method call time=([0-9.]+) sender=(\\S+) -> destination=(\\S+) serial=([0-9]+) "
                           ".*member=(\\S+)$"));
        static const QRegularExpression answer(QStringLiteral(
            "^method return time=([0-9.]+) sender=\\S+ -> destination=(\\S+) serial=[0-9]+ reply_serial=([0-9]+)"));
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            if (const auto m = head.match(line); m.hasMatch()) {
                m_unanswered.insert({ m.captured(2), m.captured(4).toLongLong() }, m_calls.size());
                m_calls << Call { m.captured(1).toDouble() * 1000.0, m.captured(2), m.captured(3), m.captured(5),
                    m.captured(4).toLongLong() };
            } else if (const auto a = answer.match(line); a.hasMatch()) {
                const QPair<QString, qint64> key { a.captured(2), a.captured(3).toLongLong() };
                if (const auto index = m_unanswered.value(key, -1); index >= 0) {
                    m_unanswered.remove(key);
                    m_calls[index].answeredAt = a.captured(1).toDouble() * 1000.0;
                }
            }
        }
    }
    qint64 pidOf(const QString& name)
    {
        const auto found = m_pids.constFind(name);
        if (found != m_pids.constEnd())
            return *found;
        const QDBusReply<uint> pid = m_bus->interface()->servicePid(name);
        const qint64 value = pid.isValid() ? qint64(pid.value()) : -1;
        m_pids.insert(name, value);
        return value;
    }

    std::unique_ptr<QDBusConnection> m_bus;
    QProcess m_monitor;
    QByteArray m_buffer;
    QList<Call> m_calls;
    // The calls not answered yet, by their sender and serial, to their index in m_calls.
    QHash<QPair<QString, qint64>, qsizetype> m_unanswered;
    QHash<QString, qint64> m_pids;
};

// Another program owning the clipboard with a few words, until someone else takes it.
class OtherOwner {
public:
    bool own(const QByteArray& text)
    {
        release();
        m_xclip.start(QStringLiteral("xclip"),
            { QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-i") });
        if (!m_xclip.waitForStarted(5000))
            return false;
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
        return QTest::qWaitFor(
            [&] { return clipboardFromOutside(qgetenv("DISPLAY")) == QString::fromUtf8(text); }, 5000);
    }
    void release()
    {
        if (m_xclip.state() == QProcess::NotRunning)
            return;
        m_xclip.kill();
        m_xclip.waitForFinished(3000);
    }
    ~OtherOwner() { release(); }

private:
    QProcess m_xclip;
};

struct Target {
    QString name;
    QString program;
    QStringList arguments;
    bool accessible = false;
};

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
        QVERIFY2(bus.start(), "dbus-monitor listens on the accessibility bus");
        QVERIFY(session.start());
    }

    // One row a capture, so that a failing capture names itself. A case's figures gather
    // over its rows and are reported at its last.
    void releaseToText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("runs");
        const int shortRuns
            = qEnvironmentVariableIsSet("QUORVIK_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUORVIK_BENCH_RUNS") : 5;
        QList<int> lengths { 5 };
        if (qEnvironmentVariable("QUORVIK_BENCH_LONG") != QLatin1String("0"))
            lengths << 60;
        for (const int seconds : lengths) {
            const int runs = seconds == 5 ? shortRuns : 5;
            for (int t = 0; t < int(targets.size()); ++t) {
                for (int run = 0; run < runs; ++run) {
                    const QByteArray name = QByteArray::number(seconds) + " s, " + targets[t].name.toUtf8()
                        + ", capture " + QByteArray::number(run + 1);
                    QTest::newRow(name.constData()) << seconds << t << run << runs;
                }
            }
        }
    }

    void releaseToText()
    {
        QFETCH(int, seconds);
        QFETCH(int, target);
        QFETCH(int, run);
        QFETCH(int, runs);
        const Target& into = targets[target];
        if (run == 0) {
            field = std::make_unique<PasteTargetProcess>(into.program, into.arguments);
            gathered = {};
            QVERIFY2(field->start(), qPrintable(into.name + QStringLiteral(" did not come up with the focus")));
            if (into.accessible) {
                QVERIFY(waitUntilFrontmost(*field));
                // A Qt program's first clipboard read is slow on its side (10-25 ms more,
                // with no call of ours in it): one read of another program's text
                // before the case's first capture keeps that out of our figures.
                QVERIFY(owner.own("warm-up"));
                QVERIFY(!field->formats().isEmpty());
            } else {
                // Tk names no process on its window: its class tells it.
                X11ActiveApplication desktop;
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        const auto front = desktop.frontmostApplication();
                        return front && front->windowClass
                            && front->windowClass->contains(QStringLiteral("quorvik-tk-target"), Qt::CaseInsensitive);
                    },
                    30000));
            }
        }
        QVERIFY2(field && field->pid() > 0, "the case's first capture started its field");

        std::vector<float> samples = *speech;
        const size_t wanted = size_t(seconds) * 16000;
        if (samples.size() < wanted) {
            const std::vector<float> rest = quiet(wanted - samples.size());
            samples.insert(samples.end(), rest.begin(), rest.end());
        }
        // The microphone goes on after the release, as a real one does.
        const std::vector<float> after = quiet(16000);
        Gathered& g = gathered;
        QVERIFY(field->setField(QString()));
        QVERIFY2(owner.own("a few words"), "xclip owns the clipboard");
        const qsizetype from = session.log().size();
        const double pressedAt = double(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(dictate(session, microphone, samples, after));
        QTRY_COMPARE_WITH_TIMEOUT(field->fieldOnly(), cleanWords, 30000);
        const double textAt = field->ask("changed").toDouble();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString since = session.log().mid(from);
                return since.contains(QStringLiteral("⏱ Pipeline"))
                    && since.contains(QStringLiteral("Clipboard restored"))
                    && since.contains(QStringLiteral("Paste target: outcome="));
            },
            30000));
        const auto capture = readCapture(session.log(), from);
        QVERIFY2(capture, qPrintable(session.log().mid(from)));
        const double release = capture->postedAt - capture->releaseToPaste;
        const double toText = textAt - release;
        const double mine = toText - capture->tail - capture->network;
        // The log's stamps are whole milliseconds: the keystroke's may be up to 1 ms early.
        const auto during = bus.between(session.pid(), field->pid(), capture->postedAt, textAt);
        const auto whole = bus.between(session.pid(), field->pid(), pressedAt, capture->reportAt + 1);
        for (const auto& call : during)
            ++g.handOverMembers[call.member];
        // The target's key reports of our keystroke, and when the last was answered.
        double keysHeard = 0;
        for (const auto& call : bus.between(field->pid(), 0, capture->postedAt - 1, textAt))
            if (call.member == QLatin1String("NotifyListenersSync") && call.answeredAt > 0)
                keysHeard = std::max(keysHeard, call.answeredAt - capture->postedAt);
        if (into.accessible)
            g.keysHeard << keysHeard;
        for (const auto& call : whole)
            ++g.dictationMembers[call.member];
        // The calls between the release and the keystroke, each with its wait for the answer.
        double beforeWait = 0;
        QString beforeList;
        const auto beforeKeys = bus.between(session.pid(), field->pid(), release - 1, capture->postedAt);
        for (const auto& call : beforeKeys) {
            const double waited = call.answeredAt > 0 ? call.answeredAt - call.atMs : 0;
            beforeWait += waited;
            beforeList += QStringLiteral(" %1 %2 (+%3);")
                              .arg(call.member)
                              .arg(waited, 0, 'f', 2)
                              .arg(call.atMs - release, 0, 'f', 1);
        }
        if (into.accessible) {
            g.beforeCalls << double(beforeKeys.size());
            g.beforeWait << beforeWait;
            qInfo("  capture %d: %d calls to the target between the release and the keystroke, answered in %.2f ms "
                  "in all (each: its wait, and when it went after the release):%s",
                run + 1, int(beforeKeys.size()), beforeWait, qPrintable(beforeList));
        }
        qInfo("  capture %d: release to text %.1f ms (keystroke %.0f ms after the release, text %.1f ms after "
              "it; the target heard the keys %.1f ms after it), tail %.0f ms from %.0f ms, requests %.0f ms, our own "
              "%.1f ms; calls to the target: %d during the hand-over, %d in all",
            run + 1, toText, capture->releaseToPaste, textAt - capture->postedAt, keysHeard, capture->tail,
            capture->tailStartAfterRelease, capture->network, mine, int(during.size()), int(whole.size()));
        g.releaseToText << toText;
        g.keystrokeToText << textAt - capture->postedAt;
        g.own << mine;
        g.ownShare << 100.0 * mine / toText;
        g.tailStart << capture->tailStartAfterRelease;
        g.tail << capture->tail;
        g.network << capture->network;
        g.handOverCalls << double(during.size());
        g.dictationCalls << double(whole.size());
        for (const QString& name : capture->order) {
            g.marks[name] << capture->marks.at(name);
            if (!g.order.contains(name))
                g.order << name;
        }
        if (run + 1 < runs)
            return;

        owner.release();
        field.reset();
        const CaseFigures figures { median(g.releaseToText), median(g.keystrokeToText), median(g.own), median(g.tail) };
        qInfo("%d s, %s, %d captures (medians, ranges): release to text %.1f ms (%s); keystroke to text %.1f ms (%s); "
              "tail %.0f ms, starting %.0f ms after the release (goal 3); requests %.0f ms; our own %.1f ms (%s) = "
              "%.1f %% (%s; goals 10 %%, a third of the tail: %.0f ms)",
            seconds, qPrintable(into.name), runs, figures.releaseToText, qPrintable(range(g.releaseToText)),
            figures.keystrokeToText, qPrintable(range(g.keystrokeToText)), figures.tail, median(g.tailStart),
            median(g.network), figures.own, qPrintable(range(g.own)), median(g.ownShare), qPrintable(range(g.ownShare)),
            figures.tail / 3);
        const auto summary = [runs](const QMap<QString, int>& counts) {
            QString out;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                out += QStringLiteral(" %1 %2").arg(it.key()).arg(double(it.value()) / runs, 0, 'f', 1);
            return out;
        };
        qInfo("  calls from the program to the target: during the hand-over %.0f (%s; goal 0)%s; per dictation %.0f "
              "(%s; goal 15), a dictation's on average:%s",
            median(g.handOverCalls), qPrintable(range(g.handOverCalls)), qPrintable(summary(g.handOverMembers)),
            median(g.dictationCalls), qPrintable(range(g.dictationCalls)), qPrintable(summary(g.dictationMembers)));
        QString steps;
        for (const QString& name : g.order)
            steps += QStringLiteral(" %1 %2;").arg(name).arg(median(g.marks[name]), 0, 'f', 0);
        qInfo("  steps:%s", qPrintable(steps));
        if (into.accessible) {
            qInfo("  the target heard our keys from the accessibility registry %.1f ms (%s) after the keystroke",
                median(g.keysHeard), qPrintable(range(g.keysHeard)));
            qInfo("  between the release and the keystroke: %.0f calls to the target (%s), answered in %.2f ms (%s)",
                median(g.beforeCalls), qPrintable(range(g.beforeCalls)), median(g.beforeWait),
                qPrintable(range(g.beforeWait)));
        }
        cases[{ seconds, target }] = figures;
        if (target == 1 && cases.count({ seconds, 0 })) {
            const CaseFigures& accessible = cases[{ seconds, 0 }];
            qInfo("  %d s: keystroke to text into the accessible field / the plain one: %.1f / %.1f ms = %.2f "
                  "(goal: at most 1.5 times plus 5 ms, %.1f ms)",
                seconds, accessible.keystrokeToText, figures.keystrokeToText,
                accessible.keystrokeToText / std::max(0.1, figures.keystrokeToText), 1.5 * figures.keystrokeToText + 5);
        }
    }

private:
    std::optional<std::vector<float>> speech;
    QuorvikSession session { qEnvironmentVariable("QUORVIK_BENCH_PROGRAM", QStringLiteral(QUORVIK_EXECUTABLE)) };
    PipeMicrophone microphone;
    BusCalls bus;
    OtherOwner owner;
    const std::vector<Target> targets {
        { QStringLiteral("Qt line edit (on the accessibility bus)"), QStringLiteral(QUORVIK_PASTE_TARGET), {}, true },
        { QStringLiteral("Tk entry (not on the bus)"), QStringLiteral("wish"),
            { QStringLiteral(QUORVIK_TK_TARGET), QStringLiteral("-name"), QStringLiteral("quorvik-tk-target") },
            false },
    };
    std::map<std::pair<int, int>, CaseFigures> cases;
    // The case under way: its field, started by its first capture, and its figures so far.
    struct Gathered {
        QList<double> releaseToText, keystrokeToText, own, ownShare, tailStart, tail, network, handOverCalls,
            dictationCalls, keysHeard, beforeCalls, beforeWait;
        std::map<QString, QList<double>> marks;
        QStringList order;
        QMap<QString, int> handOverMembers;
        QMap<QString, int> dictationMembers;
    };
    std::unique_ptr<PasteTargetProcess> field;
    Gathered gathered;
};

int main(int argc, char** argv)
{
    // The ten 60 s captures alone take more than Qt Test's five minutes.
    allowTheWholeRun(std::chrono::minutes(30));
    QApplication app(argc, argv);
    bench_ReleaseToPaste bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_ReleaseToPaste.moc"
