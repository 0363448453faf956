// The rebind modal on the real main window: the real hotkey service with its X grabs
// and key taps on an X server of the test's own with openbox, XTest typing, and the
// accessibility tree over AT-SPI. With QUORVIK_SCREENSHOT_DIR set, each state is kept
// in both themes.
#include "Views/Modals/RebindWindow.h"
#include "support/TestEntry.h"

namespace RebindModalTests {

using namespace quorvik;
using namespace quorvik::test;
using Window = RebindWindow;

constexpr std::uint32_t alt = HotkeyBinding::optionMask;
constexpr std::uint32_t super = HotkeyBinding::commandMask;

class tst_RebindModal : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The Ask chord pressed while rebinding Record reaches the modal, not the Ask
    // listener: it is named, nothing starts, nothing is stored.
    void anotherHotkeyIsNamed()
    {
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(RebindTarget::record()));
        QVERIFY(t.hotkeys->suppressRecordForCapture());
        t.input.keys({ XK_Control_L, XK_Alt_L, XK_a });
        QTRY_COMPARE(t.message(), QStringLiteral("Already assigned to Ask anything. Pick a different shortcut."));
        QVERIFY(!t.saveEnabled());
        t.click(QStringLiteral("rebind.save"));
        // The window's own shortcut key is captured, not run.
        t.input.keys({ XK_Control_L, XK_b });
        QTRY_COMPARE(
            t.message(), QStringLiteral("Already assigned to Quorvik Toggle Sidebar. Pick a different shortcut."));
        QVERIFY(!t.root().nav()->sidebarCollapsed());
        QVERIFY(t.root().modalShown());
        QCOMPARE(t.fired, QStringList());
        QCOMPARE(t.hotkeys->recordBinding(), HotkeyService::defaultRecordBinding);
        QVERIFY(!t.f.defaults->contains(SettingsKeys::hotkeyRecord));
    }

    // The record chord reaches the recorder while the modal records; after Cancel both
    // chords are the desktop's hotkeys again.
    void grabsComeBackAfterCancel()
    {
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(RebindTarget::privatePaste()));
        t.input.keys({ XK_Super_L, XK_Shift_L, XK_space });
        QTRY_COMPARE(t.message(), QStringLiteral("Already assigned to Record. Pick a different shortcut."));
        QCOMPARE(t.fired, QStringList());
        t.click(QStringLiteral("rebind.cancel"));
        QTRY_VERIFY(!t.root().modalShown());
        QVERIFY(!t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.hotkeys->privatePasteBinding(), HotkeyService::defaultPrivatePasteBinding);
        t.input.keys({ XK_Super_L, XK_Shift_L, XK_space });
        QTRY_COMPARE(t.fired, QStringList({ "record" }));
        t.input.keys({ XK_Control_L, XK_Alt_L, XK_a });
        QTRY_COMPARE(t.fired, QStringList({ "record", "ask" }));
    }

    // fn's stand-in with Space becomes the Ask chord; the backdrop's close also lifts
    // the hold.
    void rightControlSpaceForAsk()
    {
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(RebindTarget::ask()));
        // fn reaches the modal through the key listener, Space through the window: a
        // user's Space comes long after the listener has told of fn, a burst of XTest
        // keys need not, so Space waits until fn is held in the draft.
        t.input.holdKeys({ XK_Control_R });
        QTRY_VERIFY(t.draftIs({ HotkeyBinding::noKey, HotkeyBinding::functionFlag }));
        t.input.keys({ XK_space });
        t.input.releaseKeys({ XK_Control_R });
        QTRY_VERIFY(t.draftIs({ 49, HotkeyBinding::functionFlag }));
        QTRY_VERIFY(t.saveEnabled());
        t.click(QStringLiteral("rebind.save"));
        QTRY_COMPARE(t.hotkeys->askBinding(), (HotkeyBinding { 49, HotkeyBinding::functionFlag }));
        QVERIFY(t.f.defaults->contains(SettingsKeys::hotkeyAsk));
        QTRY_VERIFY(!t.hotkeys->suppressRecordForCapture());
        QCOMPARE(t.fired, QStringList());

        QVERIFY(t.show(RebindTarget::cancel()));
        t.input.click(t.w->mapToGlobal(QPoint(40, t.w->height() / 2)));
        QTRY_VERIFY(!t.root().modalShown());
        QVERIFY(!t.hotkeys->suppressRecordForCapture());
    }

    // A transform's hotkey needs Alt; a plain key warns and saves.
    void transformNeedsAltAndAPlainKeyWarns()
    {
        Window t;
        QVERIFY(t.open());
        const QUuid concise = TransformService::conciseID();
        QVERIFY(t.show(RebindTarget::transformHotkey(concise, QStringLiteral("Concise"))));
        QCOMPARE(t.text(QStringLiteral("modal.subtitle")),
            QStringLiteral("Press Alt + a key to bind to concise transform."));
        t.input.keys({ XK_Super_L, XK_k });
        QTRY_VERIFY(t.draftIs({ 40, super }));
        QQuickItem* hint = t.f.item(QStringLiteral("rebind.modifierHint"));
        QVERIFY(visibleOnScreen(hint));
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Must include Alt."));
        QCOMPARE(t.message(), QString());
        QVERIFY(!t.saveEnabled());
        t.input.keys({ XK_Alt_L, XK_Super_L, XK_k });
        QTRY_VERIFY(t.saveEnabled());
        QVERIFY(!hint->isVisible());
        t.click(QStringLiteral("rebind.save"));
        QTRY_COMPARE(t.transforms->transform(concise)->hotkey, (HotkeyBinding { 40, alt | super }));

        QVERIFY(t.show(RebindTarget::record()));
        t.input.keys({ XK_a });
        QTRY_COMPARE(t.message(),
            QStringLiteral("Single keys are intercepted globally. The key won't work normally elsewhere."));
        QVERIFY(t.saveEnabled());
        t.click(QStringLiteral("rebind.save"));
        QTRY_COMPARE(t.hotkeys->recordBinding(), (HotkeyBinding { 0, 0 }));
    }

    // Each state of the card, in both themes.
    void states_data() { themes(); }
    void states()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        QVERIFY(t.show(RebindTarget::rewrite()));
        QVERIFY(t.draftIs({ 0xFFFF, 0 }));
        t.keep(QStringLiteral("rebind-empty"), dark);
        t.input.keys({ XK_Super_L, XK_Shift_L });
        QTRY_COMPARE(t.message(), QStringLiteral("Add a regular key to finish the shortcut."));
        t.keep(QStringLiteral("rebind-pending"), dark);
        // Released modifiers stay in the capture until Escape clears it.
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(t.draftIs({ 0xFFFF, 0 }));
        t.input.keys({ XK_Control_L, XK_c });
        QTRY_COMPARE(t.message(), QStringLiteral("Already assigned to System Copy. Pick a different shortcut."));
        t.keep(QStringLiteral("rebind-conflict"), dark);
        t.input.keys({ XK_F5 });
        QTRY_COMPARE(t.message(),
            QStringLiteral("Single keys are intercepted globally. The key won't work normally elsewhere."));
        t.keep(QStringLiteral("rebind-warning"), dark);
        QVERIFY(t.show(RebindTarget::transformHotkey(TransformService::conciseID(), QStringLiteral("Concise"))));
        t.input.keys({ XK_Super_L, XK_k });
        QTRY_VERIFY(t.draftIs({ 40, super }));
        t.keep(QStringLiteral("rebind-alt-hint"), dark);
    }

    void readOverAtSpi()
    {
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(RebindTarget::record()));
        t.input.keys({ XK_Control_L, XK_Alt_L, XK_a });
        QTRY_VERIFY(!t.message().isEmpty());
        const QStringList wanted { "Capture new shortcut", "Press the key or combo you want to bind to record.",
            "Already assigned to Ask anything. Pick a different shortcut.", "Cancel", "Save" };
        const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString& n) { return names(lines, n); });
        });
        for (const QString& name : wanted)
            QVERIFY2(names(tree, name), qPrintable(name));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_RebindModal, runOnOwnDesktop<tst_RebindModal>)

} // namespace RebindModalTests

#include "tst_RebindModal.moc"
