// The data-control clipboard against headless sway: a native Wayland Qt window (the
// paste target) and wl-clipboard's programs are the other clients, so every read and
// write is checked by someone else's reading of it.
#include "Linux/Wayland/WaylandDataControlPasteboard.h"
#include "Linux/Wayland/WaylandVirtualKeystrokeSender.h"

#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"
#include "support/WaylandTestSession.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace WaylandDataControlPasteboardTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QString paste(const QString& socket, const QStringList& extra = {})
{
    QStringList arguments { QStringLiteral("--no-newline") };
    arguments += extra;
    return QString::fromUtf8(wlClipboard(socket, QStringLiteral("wl-paste"), arguments).value_or("<failed>"));
}

} // namespace

class tst_WaylandDataControlPasteboard : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!testWaylandDisplay())
            QSKIP(needsWayland);
    }

    // The user's clipboard, owned by a focused native window with several formats,
    // comes back byte for byte after our dictation took its place, and the target window
    // sees each step as its own clipboard.
    void anotherProgramsClipboardComesBackWhole()
    {
        const QString socket = *testWaylandDisplay();
        WaylandDataControlPasteboard pasteboard(socket);
        QVERIFY(pasteboard.isAvailable());
        // A Wayland window claims the clipboard with the serial of an input event it
        // took in, as a user's copy comes from a key: a paste into it first.
        WaylandVirtualKeystrokeSender keyboard(socket);
        PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
        target.runOnWayland(socket);
        QVERIFY(target.start());
        QVERIFY(pasteboard.writeString(QStringLiteral("a key")));
        QVERIFY(keyboard.postPaste(KeystrokeSender::Chord::standard));
        QTRY_COMPARE(target.fieldOnly(), QStringLiteral("a key"));
        const QByteArray html = "<b>the user's</b> copy";
        QCOMPARE(
            target.ask("own text/plain=" + QByteArray("the user's copy").toBase64() + " text/html=" + html.toBase64()),
            QByteArray("ok"));
        QTRY_COMPARE(pasteboard.string(), std::optional<QString>(QStringLiteral("the user's copy")));
        const std::optional<PasteboardSnapshot> snapshot = await(pasteboard.snapshot());
        QVERIFY(snapshot);
        QCOMPARE(snapshot->size(), 1);
        QVERIFY(snapshot->first().contains({ QStringLiteral("text/html"), html }));
        QCOMPARE(plainText(*snapshot), std::optional<QString>(QStringLiteral("the user's copy")));

        const std::int64_t before = pasteboard.changeCount();
        QVERIFY(pasteboard.writeString(QStringLiteral("dictated words")));
        QVERIFY(pasteboard.changeCount() > before);
        QCOMPARE(pasteboard.string(), std::optional<QString>(QStringLiteral("dictated words")));
        QCOMPARE(paste(socket), QStringLiteral("dictated words"));
        QCOMPARE(target.clipboard(QStringLiteral("text/plain")), QByteArray("dictated words"));

        QVERIFY(pasteboard.restore(*snapshot));
        QCOMPARE(paste(socket, { QStringLiteral("--type"), QStringLiteral("text/html") }), QString::fromUtf8(html));
        QCOMPARE(target.clipboard(QStringLiteral("text/html")), html);
        QCOMPARE(target.clipboard(QStringLiteral("text/plain")), QByteArray("the user's copy"));
    }

    // A copy made by another program while a capture runs is the one handed to the
    // paste, never the older one kept before it.
    void theKeptSnapshotFollowsTheOwner()
    {
        const QString socket = *testWaylandDisplay();
        WaylandDataControlPasteboard pasteboard(socket);
        QVERIFY(wlClipboard(socket, QStringLiteral("wl-copy"), { QStringLiteral("first copy") }));
        QTRY_COMPARE(pasteboard.string(), std::optional<QString>(QStringLiteral("first copy")));
        pasteboard.keepSnapshotReady(true);
        QVERIFY(wlClipboard(socket, QStringLiteral("wl-copy"), { QStringLiteral("second copy") }));
        QTRY_COMPARE(pasteboard.string(), std::optional<QString>(QStringLiteral("second copy")));
        const auto snapshot = await(pasteboard.snapshot());
        QVERIFY(snapshot);
        QCOMPARE(plainText(*snapshot), std::optional<QString>(QStringLiteral("second copy")));
        pasteboard.keepSnapshotReady(false);
    }

    // An empty clipboard is given back empty; the restore after a paste waits for the
    // target's read of our text, which the source's send tells.
    void anEmptyClipboardStaysEmptyAndTheFetchIsSeen()
    {
        const QString socket = *testWaylandDisplay();
        QVERIFY(wlClipboard(socket, QStringLiteral("wl-copy"), { QStringLiteral("--clear") }));
        WaylandDataControlPasteboard pasteboard(socket);
        QTRY_COMPARE(pasteboard.string(), std::optional<QString>());
        const auto empty = await(pasteboard.snapshot());
        QVERIFY(empty);
        QVERIFY(empty->isEmpty());

        QVERIFY(pasteboard.writeString(QStringLiteral("pasted")));
        pasteboard.markPasted();
        bool fetched = false;
        QObject::connect(&pasteboard, &WaylandDataControlPasteboard::fetched, [&] { fetched = true; });
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        reader.setProcessEnvironment(environment);
        reader.start(QStringLiteral("wl-paste"), { QStringLiteral("--no-newline") });
        // A minute: the wait ends with the read, long before.
        QCoro::waitFor(pasteboard.waitUntilFetched(std::chrono::minutes(1)));
        QVERIFY(fetched);
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.readAllStandardOutput(), QByteArray("pasted"));

        QVERIFY(pasteboard.restore(*empty));
        QCOMPARE(pasteboard.string(), std::optional<QString>());
        QVERIFY(!wlClipboard(socket, QStringLiteral("wl-paste"), {})); // "Nothing is copied"
    }

    void thePrimarySelectionForTerminals()
    {
        const QString socket = *testWaylandDisplay();
        WaylandDataControlPasteboard pasteboard(socket);
        QVERIFY(pasteboard.writePrimarySelection(QStringLiteral("for xterm")));
        QCOMPARE(paste(socket, { QStringLiteral("--primary") }), QStringLiteral("for xterm"));
    }

    // Without a compositor nothing is offered, and nothing pretends to work.
    void noCompositorNoClipboard()
    {
        WaylandDataControlPasteboard pasteboard(QStringLiteral("/nonexistent/wayland-socket"));
        QVERIFY(!pasteboard.isAvailable());
        QVERIFY(!pasteboard.writeString(QStringLiteral("lost")));
        QCOMPARE(pasteboard.string(), std::optional<QString>());
    }
};

QUORVIK_TEST_MAIN(tst_WaylandDataControlPasteboard)

} // namespace WaylandDataControlPasteboardTests

#include "tst_WaylandDataControlPasteboard.moc"
