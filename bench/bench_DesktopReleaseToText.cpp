// Release to text in a native field on each desktop of `scripts/testenv --wayland`, in
// one run: X11 (the session's X server, a Qt line edit there), sway (data-control and
// the virtual keyboard, a native Wayland Qt line edit) and KWin (data-control and the
// desktop portal's remote-control keyboard, the real portal with its KDE backend). Every
// desktop is driven alike, in toggle mode through the program's command (what a
// desktop's own shortcut runs), so the figures differ only by the desktop's roads. The
// release is the moment the running program took the stop, from its log (the paste
// service's line at the keystroke less the stopwatch's stop-to-post); the text's moment
// is the field's own (the paste target's last change). A desktop missing here is left
// out, saying so. QUORVIK_BENCH_RUNS sets the dictations per desktop (default 5).
#include "CaptureLog.h"
#include "EndToEnd/QuorvikSession.h"
#include "support/KdeDesktopPortal.h"
#include "support/SpokenAudio.h"
#include "support/WaylandTestSession.h"

#include <QJsonObject>
#include <QtTest>

#include <memory>

using namespace quorvik;
using namespace quorvik::test;
using namespace quorvik::bench;

namespace {

const QString spokenWords = QStringLiteral("hello from the desktop benchmark");

} // namespace

class bench_DesktopReleaseToText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        speech = spokenSamples(spokenWords, 200);
        QVERIFY2(speech, "espeak-ng and sox make the spoken words");
        QVERIFY(microphone.isReady());
    }

    void releaseToText_data()
    {
        QTest::addColumn<QString>("desktop");
        for (const char* desktop : { "X11", "sway", "KWin" })
            QTest::newRow(desktop) << QString::fromLatin1(desktop);
    }

    void releaseToText()
    {
        QFETCH(QString, desktop);
        const int runs
            = qEnvironmentVariableIsSet("QUORVIK_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUORVIK_BENCH_RUNS") : 5;
        std::optional<QString> socket;
        if (desktop == QLatin1String("sway"))
            socket = testWaylandDisplay();
        else if (desktop == QLatin1String("KWin"))
            socket = testKWinDisplay();
        if (desktop != QLatin1String("X11") && !socket)
            QSKIP(qPrintable(desktop + QStringLiteral(" is not running here: run inside `scripts/testenv --wayland`")));

        std::unique_ptr<KdeDesktopPortal> portal;
        if (desktop == QLatin1String("KWin")) {
            portal = std::make_unique<KdeDesktopPortal>(*socket);
            QVERIFY2(portal->start(), "the desktop portal with its KDE backend");
        }
        QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
        if (socket) {
            session.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            session.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), *socket);
            if (portal)
                session.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        }
        const QJsonObject answer { { QStringLiteral("text"), spokenWords }, { QStringLiteral("raw"), spokenWords },
            { QStringLiteral("engine"), QStringLiteral("test-engine") }, { QStringLiteral("cleaned"), false } };
        session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::json(200, answer));
        QVERIFY(session.start());
        if (portal)
            QVERIFY(session.waitForLog(
                QStringLiteral("Paste keystrokes go through the desktop's remote-control keyboard")));

        PasteTargetProcess field(QStringLiteral(QUORVIK_PASTE_TARGET));
        if (socket)
            field.runOnWayland(*socket);
        QVERIFY(field.start());
        if (!socket)
            QVERIFY(waitUntilFrontmost(field));

        // A second of the room after the words, as a real microphone goes on.
        std::vector<float> samples = *speech;
        const std::vector<float> rest = quiet(16000);
        samples.insert(samples.end(), rest.begin(), rest.end());
        QList<double> releaseToText, keystrokeToText, own, tail;
        for (int run = 0; run < runs; ++run) {
            QVERIFY(field.setField(QString()));
            const qsizetype from = session.log().size();
            QVERIFY(session.runCommand({ QStringLiteral("--start-recording") }));
            QVERIFY(QTest::qWaitFor(
                [&] { return session.log().mid(from).contains(QStringLiteral("Recording started")); }, 30000));
            microphone.play(samples);
            QVERIFY(microphone.waitUntilPlayed());
            QVERIFY(session.runCommand({ QStringLiteral("--stop-recording") }));
            QTRY_COMPARE_WITH_TIMEOUT(field.fieldOnly(), spokenWords, 30000);
            const double textAt = field.ask("changed").toDouble();
            // The next dictation starts once this one's clipboard is given back.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QString since = session.log().mid(from);
                    return since.contains(QStringLiteral("⏱ Pipeline"))
                        && since.contains(QStringLiteral("Clipboard restored"));
                },
                30000));
            const auto capture = readCapture(session.log(), from);
            QVERIFY2(capture, qPrintable(session.log().mid(from)));
            const double release = capture->postedAt - capture->releaseToPaste;
            const double toText = textAt - release;
            qInfo("  %s, dictation %d: release to text %.1f ms (keystroke %.0f ms after the release, text %.1f ms "
                  "after it), tail %.0f ms, our own %.1f ms",
                qPrintable(desktop), run + 1, toText, capture->releaseToPaste, textAt - capture->postedAt,
                capture->tail, toText - capture->tail - capture->network);
            releaseToText << toText;
            keystrokeToText << textAt - capture->postedAt;
            own << toText - capture->tail - capture->network;
            tail << capture->tail;
        }
        const CaseFigures figures { median(releaseToText), median(keystrokeToText), median(own), median(tail) };
        qInfo("%s, %d dictations (medians, ranges): release to text %.1f ms (%s); keystroke to text %.1f ms (%s); our "
              "own %.1f ms (%s)",
            qPrintable(desktop), runs, figures.releaseToText, qPrintable(range(releaseToText)), figures.keystrokeToText,
            qPrintable(range(keystrokeToText)), figures.own, qPrintable(range(own)));
        desktops[desktop] = figures;
    }

    void cleanupTestCase()
    {
        const auto x11 = desktops.find(QStringLiteral("X11"));
        if (x11 == desktops.end())
            return;
        for (const auto& [desktop, figures] : desktops) {
            if (desktop != QLatin1String("X11"))
                qInfo("%s against X11: release to text %.1f / %.1f ms = %.2f", qPrintable(desktop),
                    figures.releaseToText, x11->second.releaseToText,
                    figures.releaseToText / std::max(0.1, x11->second.releaseToText));
        }
    }

private:
    std::optional<std::vector<float>> speech;
    PipeMicrophone microphone;
    std::map<QString, CaseFigures> desktops;
};

QTEST_MAIN(bench_DesktopReleaseToText)
#include "bench_DesktopReleaseToText.moc"
