// The paste and copy keystrokes through sway's virtual keyboard into a native Wayland
// Qt window (the paste target), the clipboard set and read through data-control.
#include "Linux/Wayland/WaylandDataControlPasteboard.h"
#include "Linux/Wayland/WaylandVirtualKeystrokeSender.h"

#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"
#include "support/WaylandTestSession.h"

#include <QTest>

namespace WaylandVirtualKeystrokeSenderTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_WaylandVirtualKeystrokeSender : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!testWaylandDisplay())
            QSKIP(needsWayland);
    }

    // The keyboard is made once, before the window it types into exists, as the
    // program's is; each paste must arrive whole, the first one too (a keyboard the
    // window has not taken in yet loses its first key).
    void everyPasteArrivesTheFirstToo()
    {
        const QString socket = *testWaylandDisplay();
        WaylandVirtualKeystrokeSender keys(socket);
        QVERIFY(keys.isAvailable());
        WaylandDataControlPasteboard pasteboard(socket);
        QVERIFY(pasteboard.isAvailable());
        PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
        target.runOnWayland(socket);
        QVERIFY(target.start());
        for (int i = 0; i < 5; ++i) {
            const QString text = QStringLiteral("dictation number %1").arg(i);
            QVERIFY(target.setField(QString())); // all of it selected: the paste replaces it
            QVERIFY(pasteboard.writeString(text));
            QVERIFY(keys.postPaste(KeystrokeSender::Chord::standard));
            QTRY_COMPARE(target.fieldOnly(), text);
        }
    }

    // Ctrl+C copies the field's selection, which the clipboard then holds.
    void theCopyKeystrokeCopiesTheSelection()
    {
        const QString socket = *testWaylandDisplay();
        WaylandVirtualKeystrokeSender keys(socket);
        WaylandDataControlPasteboard pasteboard(socket);
        PasteTargetProcess target(QStringLiteral(QUORVIK_PASTE_TARGET));
        target.runOnWayland(socket);
        QVERIFY(target.start());
        QVERIFY(target.setField(QStringLiteral("selected words")));
        const std::int64_t before = pasteboard.changeCount();
        keys.postCopy(KeystrokeSender::Chord::standard);
        QTRY_VERIFY(pasteboard.changeCount() > before);
        QTRY_COMPARE(pasteboard.string(), std::optional<QString>(QStringLiteral("selected words")));
    }

    void noCompositorNoKeystroke()
    {
        WaylandVirtualKeystrokeSender keys(QStringLiteral("/nonexistent/wayland-socket"));
        QVERIFY(!keys.isAvailable());
        QVERIFY(!keys.postPaste(KeystrokeSender::Chord::standard));
    }
};

QUORVIK_TEST_MAIN(tst_WaylandVirtualKeystrokeSender)

} // namespace WaylandVirtualKeystrokeSenderTests

#include "tst_WaylandVirtualKeystrokeSender.moc"
