// The Transforms screen on the real main window: the real catalogue on the window's
// settings file, XTest input on an X server of the test's own with openbox. With
// QUORVIK_SCREENSHOT_DIR set, each state is kept in both themes.
#include "Assistant/TransformService.h"
#include "Logging/Logger.h"
#include "Views/Screens/Transforms/TransformsScreenModel.h"
#include "support/FakeTransformHotkeys.h"
#include "support/MainWindowFixture.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/X11KeyFunctions.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

namespace TransformsScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;

namespace {

// A main window showing the Transforms page, with the transform service put in before it opens.
// The service borrows the fixture's settings and the fake hotkeys; both are declared ahead of it
// and so are destroyed after it.
struct Window {
    MainWindowFixture f;
    FakeTransformHotkeys hotkeys;
    std::unique_ptr<TransformService> transforms;
    QQuickWindow* w = nullptr;
    XTestInput input;

    explicit Window(bool dark = false)
    {
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        transforms = std::make_unique<TransformService>(hotkeys, *f.defaults);
        // Must be set before f.open(). The callback keeps `this`, so the object has to stay where
        // it was built. The X11 key functions are passed in because the tests send X key events.
        f.addServices = [this](Services& s) {
            s.transforms = transforms.get();
            s.keyCode = x11KeyCode;
            s.modifierFlags = x11ModifierFlags;
        };
    }
    // A resized window is only pictured: the window manager may still move it, so the
    // tests that click keep the size it opened with.
    bool open(std::optional<QSize> size = std::nullopt)
    {
        w = f.open();
        if (!w)
            return false;
        if (size)
            w->resize(*size);
        w->requestActivate();
        // Activation and resizing are requests to the window manager and take effect later. Keys
        // sent by XTest go to the focused window, so nothing is typed before this one is active.
        if (!QTest::qWaitFor([&] { return w->isActive() && (!size || w->size() == *size); }, 10000))
            return false;
        // Showing the route is not enough for a click or a picture; the first card must also be
        // visible.
        return f.showRoute(Route::transforms, QStringLiteral("screen.transforms"))
            && QTest::qWaitFor([&] { return visibleOnScreen(f.item(QStringLiteral("transforms.card.0"))); }, 10000);
    }
    TransformsScreenModel* model() const
    {
        return f.screenModel<TransformsScreenModel>(QStringLiteral("screen.transforms"));
    }
    // The parts of a card have the same names on each card, so the search starts from the card
    // with this index. Null if there is no such card or part.
    QQuickItem* inCard(int index, const QString& name) const
    {
        QQuickItem* card = f.item(QStringLiteral("transforms.card.%1").arg(index));
        return card ? findItem(card, name) : nullptr;
    }
    // The file name is built from state and theme, for example "transforms-grid-2-dark". A failing
    // QVERIFY here marks the test as failed but returns from this helper alone; the caller goes
    // on.
    void keep(const QString& state, bool dark) const
    {
        QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("transforms-") + state + (dark ? "-dark" : "-light")));
    }
};

} // namespace

class tst_TransformsScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Logger::setStderrEnabled(false); }
    // Runs after each test and data row, so that the app delegate has no host left when the next
    // window is built.
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The grid takes two and three columns as the window widens (the window's minimum
    // width, 980, leaves room for two; one column is the narrow rows of the pure table).
    void gridColumns_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        for (const bool dark : { false, true }) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("two, %s", theme) << dark << 980 << 2;
            QTest::addRow("three, %s", theme) << dark << 1180 << 3;
        }
    }
    void gridColumns()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(int, columns);
        Window t(dark);
        // Adds a seventh card to the six built-in ones, which gives the "1 custom" in the header.
        t.transforms->add(
            QStringLiteral("Shout"), QStringLiteral("Louder, with capitals."), QStringLiteral("Make it loud"));
        QVERIFY(t.open(QSize(width, 760)));
        // The grid works out its columns again after the resize, so the value is polled before the
        // picture is taken.
        QTRY_COMPARE(t.f.item(QStringLiteral("transforms.grid"))->property("columns").toInt(), columns);
        QCOMPARE(t.f.item(QStringLiteral("transforms.meta"))->property("lines").toStringList(),
            QStringList { QStringLiteral("6 built-in \u00b7 1 custom") });
        t.keep(QStringLiteral("grid-%1").arg(columns), dark);
    }

    // A click on the ellipsis opens its menu and nothing else; a click on the card
    // raises the rebind modal for that transform.
    void theEllipsisOnlyOpensItsMenu()
    {
        Window t;
        t.transforms->add(QStringLiteral("Shout"), QString(), QStringLiteral("Make it loud"));
        QVERIFY(t.open());
        // The built-ins take cards 0 to 5, which makes the added transform card 6.
        QQuickItem* ellipsis = t.inCard(6, QStringLiteral("transform.card.menu"));
        QVERIFY(visibleOnScreen(ellipsis));
        // Built-in cards have the ellipsis item too, but hidden.
        QVERIFY(!t.inCard(0, QStringLiteral("transform.card.menu"))->isVisible());
        // The menu is a popup, drawn in the window's overlay but owned by the ellipsis.
        QObject* menu = ellipsis->findChild<QObject*>(QStringLiteral("transform.card.menu.popup"));
        QVERIFY(menu);
        QVERIFY(clickItem(t.input, ellipsis));
        QTRY_VERIFY(menu && menu->property("opened").toBool());
        // The ellipsis lies on the card, so its click must not go through and raise the modal as
        // well.
        QVERIFY(!t.f.root()->modalShown());
        t.input.keys({ XK_Escape });
        // The menu has to be closed before the card is clicked; an open popup could take that
        // click for itself.
        QTRY_VERIFY(!menu->property("opened").toBool());
        QVERIFY(!t.f.root()->modalShown());

        QVERIFY(clickItem(t.input, t.inCard(6, QStringLiteral("transform.card.name"))));
        QTRY_VERIFY(t.f.root()->modalShown());
        QCOMPARE(t.f.root()->modals()->activeModalName(), QStringLiteral("rebind"));
        const RebindTarget* target = t.f.root()->activeModal()->rebindTarget();
        QVERIFY(target);
        const QUuid shout = t.transforms->transforms().at(6).id;
        // The target carries both the id and the name, so the modal is tied to this transform and
        // not just to its title.
        QCOMPARE(*target, RebindTarget::transformHotkey(shout, QStringLiteral("Shout")));

        // A chord captured there becomes the transform's hotkey, and pressing it runs
        // the transform.
        QList<QUuid> ran;
        // Gives the hotkeys their action: from here a pressed hotkey reports the id of its
        // transform into `ran`.
        t.transforms->wireUp([&](const QUuid& id) { ran << id; });
        QQuickItem* modal = nullptr;
        // A chord sent before the modal records would be lost. The items are looked up again on
        // each turn because they may not exist yet, and the card must have all but finished fading
        // in.
        QVERIFY(QTest::qWaitFor([&] {
            modal = t.f.item(QStringLiteral("modal.rebind"));
            QObject* model = modal ? modal->property("model").value<QObject*>() : nullptr;
            QQuickItem* card = t.f.item(QStringLiteral("modal.card"));
            return model && model->property("recording").toBool() && card && card->opacity() > 0.99;
        }));
        t.input.keys({ XK_Control_L, XK_Alt_L, XK_p });
        QTRY_VERIFY(t.f.item(QStringLiteral("rebind.save"))->isEnabled());
        // The spy is made before update() so that the frame can't slip by unnoticed. Waiting for
        // it means the button is drawn in its enabled state and final place before its centre is
        // clicked.
        QSignalSpy frame(t.w, &QQuickWindow::frameSwapped);
        t.w->update();
        QVERIFY(frame.wait(5000));
        QVERIFY(clickIn(t.input, t.w, t.f.centre(QStringLiteral("rebind.save"))));
        QTRY_VERIFY(t.transforms->transform(shout)->hotkey.has_value());
        // The Control and Alt keys of the X server arrive as the control and option masks of the
        // binding.
        QCOMPARE(t.transforms->transform(shout)->hotkey->modifiers,
            std::uint32_t(HotkeyBinding::controlMask | HotkeyBinding::optionMask));
        QTRY_VERIFY(!t.f.root()->modalShown());
        // The fake fires the action held for this id; true means that saving the chord did
        // register it.
        QVERIFY(t.hotkeys.press(shout));
        QCOMPARE(ran, QList<QUuid> { shout });
    }

    // The editor overlay and the two confirmations as they show.
    void overlayAndDialogs_data() { themes(); }
    void overlayAndDialogs()
    {
        QFETCH(bool, dark);
        Window t(dark);
        t.transforms->add(QStringLiteral("Shout"), QString(), QStringLiteral("Make it loud"));
        QVERIFY(t.open());
        QVERIFY(t.f.click(t.input, QStringLiteral("transforms.create")));
        QTRY_VERIFY(t.model()->editor());
        // Waits for the fade to end, since a picture taken earlier would show the overlay half
        // transparent.
        QTRY_COMPARE(t.f.item(QStringLiteral("transforms.overlay"))->opacity(), 1.0);
        QTRY_VERIFY(t.f.item(QStringLiteral("modal.card")) && t.f.item(QStringLiteral("modal.card"))->opacity() > 0.99);
        // While the editor covers the page, the new-item command is "New Window"; it becomes "New
        // Transform" again once the editor is gone.
        QCOMPARE(t.f.root()->commands()->newItemTitle(), QStringLiteral("New Window"));
        t.keep(QStringLiteral("overlay"), dark);
        t.model()->closeEditor();
        QTRY_VERIFY(!t.f.item(QStringLiteral("modal.transform")));
        QCOMPARE(t.f.root()->commands()->newItemTitle(), QStringLiteral("New Transform"));

        // The model takes ids as upper-case text, the service as QUuid, hence the conversion.
        t.model()->askDelete(upperCaseUuid(t.transforms->transforms().at(6).id));
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("transforms.deleteDialog"))));
        QCOMPARE(t.f.item(QStringLiteral("transforms.deleteDialog.confirm"))->property("title").toString(),
            QStringLiteral("Delete \"Shout\""));
        QTRY_COMPARE(t.f.item(QStringLiteral("transforms.deleteDialog"))->opacity(), 1.0);
        t.keep(QStringLiteral("delete-dialog"), dark);
        QVERIFY(t.f.click(t.input, QStringLiteral("transforms.deleteDialog.cancel")));
        QTRY_VERIFY(!t.model()->deleteDialogShown());
        // Cancel deletes nothing: the six built-ins and "Shout" are still there.
        QCOMPARE(t.transforms->transforms().size(), 7);

        QVERIFY(t.f.click(t.input, QStringLiteral("transforms.reset")));
        QTRY_VERIFY(t.model()->resetDialogShown());
        QTRY_COMPARE(t.f.item(QStringLiteral("transforms.resetDialog"))->opacity(), 1.0);
        t.keep(QStringLiteral("reset-dialog"), dark);
        // This dialog is left by the keyboard, the other one by its button, so both ways out are
        // covered.
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!t.model()->resetDialogShown());
    }
};

// These tests need an X server and a window manager of their own, so they start through
// runOnOwnDesktop instead of the usual main.
QUORVIK_TEST_CUSTOM_MAIN(tst_TransformsScreen, runOnOwnDesktop<tst_TransformsScreen>)

} // namespace TransformsScreenTests

#include "tst_TransformsScreen.moc"
