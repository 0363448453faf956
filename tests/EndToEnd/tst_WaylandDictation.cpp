// Dictation through the program itself on a Wayland session: the headless sway of
// `scripts/testenv --wayland`, the paste target a native Wayland Qt or GTK window there. The
// record key is a binding of the compositor's own that runs `quorvik
// --toggle-recording` (toggle mode, as a desktop's custom shortcut gives a press only),
// the clipboard goes through data-control and the keystroke through the virtual
// keyboard. The program's own windows stay X11 ones, on the session's X server.
//
// sway runs as another user here (it refuses root), so the programs it would start
// could not reach ours: its binding is a `nop` whose firing the test hears on sway's
// control socket, and the test then runs the command the binding names, as the user.
//
// On the headless KWin of the same session the keystroke goes through the real desktop
// portal's remote-control keyboard (its KDE backend) instead.
#include "EndToEnd/QuorvikSession.h"
#include "support/KdeDesktopPortal.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"
#include "support/WaylandTestSession.h"

#include <QJsonArray>
#include <QtTest>

namespace WaylandDictationTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString spokenWords = QStringLiteral("hello from the wayland test");
const QString usersCopy = QStringLiteral("the user's own copy");

QByteArray batchAnswer(const QString& text)
{
    QJsonObject answer { { QStringLiteral("text"), text }, { QStringLiteral("raw"), text },
        { QStringLiteral("engine"), QStringLiteral("test-engine") }, { QStringLiteral("cleaned"), false } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// A program of the compositor's session (swaymsg, wtype) with its sockets.
QProcessEnvironment compositorEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), testWaylandDisplay().value_or(QString()));
    environment.insert(QStringLiteral("SWAYSOCK"), qEnvironmentVariable("QUORVIK_TEST_SWAYSOCK"));
    return environment;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(compositorEnvironment());
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Super+F9 bound in sway to the program's toggle; `firings` counts the binding's runs,
// each of which runs the command it names.
class CompositorBinding {
public:
    explicit CompositorBinding(QuorvikSession& session)
        : m_session(session)
    {
        m_bound = run(QStringLiteral("swaymsg"),
            { QStringLiteral("bindsym --no-repeat Mod4+F9 nop quorvik --toggle-recording") });
        m_events.setProcessEnvironment(compositorEnvironment());
        QObject::connect(&m_events, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
        m_events.start(QStringLiteral("swaymsg"),
            { QStringLiteral("-m"), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("subscribe"),
                QStringLiteral("[\"binding\"]") });
        m_listening = m_events.waitForStarted(10000);
    }
    ~CompositorBinding()
    {
        m_events.kill();
        m_events.waitForFinished(3000);
        (void)run(QStringLiteral("swaymsg"), { QStringLiteral("unbindsym Mod4+F9") });
    }
    bool isReady() const { return m_bound && m_listening; }
    // The key, pressed and let go through a virtual keyboard of wtype's own.
    bool press() const
    {
        return run(QStringLiteral("wtype"),
            { QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("F9"),
                QStringLiteral("-m"), QStringLiteral("logo") });
    }
    int firings() const { return m_firings; }
    int commandsTaken() const { return m_taken; }

private:
    void readEvents()
    {
        m_buffer += m_events.readAllStandardOutput();
        // One JSON object per event, pretty-printed: cut at each top-level close.
        for (;;) {
            int depth = 0;
            qsizetype end = -1;
            for (qsizetype i = 0; i < m_buffer.size() && end < 0; ++i) {
                if (m_buffer[i] == '{')
                    ++depth;
                else if (m_buffer[i] == '}' && --depth == 0)
                    end = i;
            }
            if (end < 0)
                return;
            const QJsonObject event = QJsonDocument::fromJson(m_buffer.left(end + 1)).object();
            m_buffer.remove(0, end + 1);
            const QString command
                = event.value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")).toString();
            if (!command.startsWith(QLatin1String("nop quorvik ")))
                continue;
            ++m_firings;
            if (m_session.runCommand(command.mid(12).split(u' ')))
                ++m_taken;
        }
    }

    QuorvikSession& m_session;
    QProcess m_events;
    QByteArray m_buffer;
    bool m_bound = false;
    bool m_listening = false;
    int m_firings = 0;
    int m_taken = 0;
};

// The spoken sentence reaches the native field and History, and the user's own copy
// comes back to the clipboard once the field has read ours.
void landedInTheFieldAndHistory(QuorvikSession& session, PasteTargetProcess& target, const QString& socket)
{
    QTRY_COMPARE_WITH_TIMEOUT(target.fieldOnly(), spokenWords, 30000);
    QVERIFY(session.waitForLog(QStringLiteral("clipboard restore scheduled")));
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromUtf8(
            wlClipboard(socket, QStringLiteral("wl-paste"), { QStringLiteral("--no-newline") }).value_or("<failed>")),
        usersCopy, 30000);
    const QStringList ids = session.historyIDs();
    QCOMPARE(ids.size(), 1);
    QCOMPARE(session.historyRow(ids[0])->text, spokenWords);
}

} // namespace

class tst_WaylandDictation : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!testWaylandDisplay())
            QSKIP(needsWayland);
    }

    // A native Wayland window of each toolkit: Qt's text input and GTK's differ in how
    // they take the virtual keyboard's keymap and the pasted selection.
    void aBindingOfTheCompositorDictatesIntoANativeWindow_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("Qt line edit") << QStringLiteral(QUORVIK_PASTE_TARGET) << QStringList();
        QTest::newRow("GTK 3 entry") << testDataDir() + QStringLiteral("/gtk-target.py") << QStringList();
    }

    void aBindingOfTheCompositorDictatesIntoANativeWindow()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString socket = *testWaylandDisplay();
        QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
        session.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        session.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), socket);
        session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, batchAnswer(spokenWords)));
        PipeMicrophone microphone;
        const auto speech = spokenSamples(spokenWords);
        QVERIFY(microphone.isReady() && speech);
        QVERIFY(session.start());
        QVERIFY(session.log().contains(QStringLiteral("zwlr_data_control_manager_v1")));
        QVERIFY(session.log().contains(QStringLiteral("The clipboard goes through the compositor's data-control")));
        QVERIFY(
            session.log().contains(QStringLiteral("Paste keystrokes go through the compositor's virtual keyboard")));

        PasteTargetProcess target(program, arguments);
        target.runOnWayland(socket);
        QVERIFY(target.start());
        QVERIFY(target.setField(QString()));
        QVERIFY(wlClipboard(socket, QStringLiteral("wl-copy"), { usersCopy }));

        CompositorBinding binding(session);
        QVERIFY(binding.isReady());
        QVERIFY(binding.press());
        QVERIFY(session.waitForLog(QStringLiteral("Recording started")));
        QCOMPARE(binding.commandsTaken(), 1);
        microphone.play(*speech);
        QVERIFY(microphone.waitUntilPlayed());
        QVERIFY(binding.press());
        QTRY_COMPARE_WITH_TIMEOUT(binding.firings(), 2, 30000);

        landedInTheFieldAndHistory(session, target, socket);
    }

    // KDE Plasma's road: KWin's data-control for the clipboard and the desktop portal's
    // remote-control keyboard (its KDE backend, started with no consent dialog) for the
    // keystroke; the toggle is the command a custom shortcut of the desktop runs.
    void aDesktopCommandOnKWinDictatesThroughTheRemoteDesktopPortal()
    {
        const std::optional<QString> socket = testKWinDisplay();
        if (!socket)
            QSKIP(needsKWin);
        KdeDesktopPortal portal(*socket);
        QVERIFY(portal.start());
        QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
        session.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        session.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        session.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), *socket);
        session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, batchAnswer(spokenWords)));
        PipeMicrophone microphone;
        const auto speech = spokenSamples(spokenWords);
        QVERIFY(microphone.isReady() && speech);

        PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
        target.runOnWayland(*socket);
        QVERIFY(target.start());
        QVERIFY(target.setField(QString()));
        QVERIFY(wlClipboard(*socket, QStringLiteral("wl-copy"), { usersCopy }));

        QVERIFY(session.start());
        QVERIFY(session.log().contains(QStringLiteral("The clipboard goes through the compositor's data-control")));
        QVERIFY(
            session.waitForLog(QStringLiteral("Paste keystrokes go through the desktop's remote-control keyboard")));

        QVERIFY(session.runCommand({ QStringLiteral("--toggle-recording") }));
        QVERIFY(session.waitForLog(QStringLiteral("Recording started")));
        microphone.play(*speech);
        QVERIFY(microphone.waitUntilPlayed());
        QVERIFY(session.runCommand({ QStringLiteral("--toggle-recording") }));
        landedInTheFieldAndHistory(session, target, *socket);
    }

    // A compositor that gives no clipboard road and no keyboard road (GNOME 43's, here
    // none at all): the text is left on the clipboard (X11's, through XWayland) with the
    // result panel for a manual paste, and kept in History; nothing is lost.
    void withoutTheCompositorsRoadsTheTextStaysOnTheClipboard()
    {
        QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
        session.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        session.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("/nonexistent/wayland-socket"));
        session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, batchAnswer(spokenWords)));
        PipeMicrophone microphone;
        const auto speech = spokenSamples(spokenWords);
        QVERIFY(microphone.isReady() && speech);
        QVERIFY(session.start());
        QVERIFY(session.log().contains(QStringLiteral("No data-control clipboard")));
        QVERIFY(session.log().contains(QStringLiteral("every paste leaves the text on the clipboard")));
        PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY(target.start() && waitUntilFrontmost(target));

        QVERIFY(session.runCommand({ QStringLiteral("--toggle-recording") }));
        QVERIFY(session.waitForLog(QStringLiteral("Recording started")));
        microphone.play(*speech);
        QVERIFY(microphone.waitUntilPlayed());
        QVERIFY(session.runCommand({ QStringLiteral("--stop-recording") }));

        QVERIFY(session.waitForLog(QStringLiteral("presenting the complete transcription for manual paste")));
        QCOMPARE(target.clipboard(QStringLiteral("text/plain")), spokenWords.toUtf8());
        QCOMPARE(target.fieldOnly(), QString());
        const QStringList ids = session.historyIDs();
        QCOMPARE(ids.size(), 1);
        QCOMPARE(session.historyRow(ids[0])->text, spokenWords);
    }
};

QUORVIK_TEST_MAIN(tst_WaylandDictation)

} // namespace WaylandDictationTests

#include "tst_WaylandDictation.moc"
