// The Logs screen on the real main window: the process's own log, the real clipboard
// (read back by xclip), XTest input on an X server of the test's own with openbox, and
// the accessibility tree read over AT-SPI. With QUORVIK_SCREENSHOT_DIR set, each state
// is kept in both themes.
#include "Linux/X11/X11Pasteboard.h"
#include "Logging/Logger.h"
#include "Views/Screens/Logs/LogStoreSource.h"
#include "Views/Screens/Logs/LogsScreenModel.h"
#include "support/MainWindowFixture.h"
#include "support/OutsideClipboard.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

#include <atomic>

namespace LogsScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;

namespace {

// The process's log, counting its reads; or, once told to, a store that cannot be read.
class CountingSource final : public LogSource {
public:
    // Atomic, so the test can look at the count and flip the switch even while a read runs on
    // another thread.
    std::atomic<int> reads = 0;
    std::atomic<bool> failing = false;

    tl::expected<QVector<LogEntry>, QString> read(const QDateTime& since) override
    {
        // Counted before the failure check, so a failed read counts as well; Window::open relies
        // on this when the store is set to fail.
        ++reads;
        if (failing)
            return tl::unexpected(QStringLiteral("The log store could not be opened (permission denied)."));
        return m_store.read(since);
    }

private:
    LogStoreSource m_store;
};

// A real timer whose ticks the test can count.
struct TickWatch {
    // Not owned: the timer belongs to whoever called the logsTimer factory. It is null until then
    // and must not be used once that owner has destroyed the timer.
    ContinuousTimer* timer = nullptr;
    bool waitForTicks(int n) const
    {
        // The spy starts empty on each call, so just the ticks from now on count. Every wait has
        // its own 10 seconds, so two ticks may take up to 20 before the call gives up.
        QSignalSpy ticks(timer, &ContinuousTimer::timeout);
        while (ticks.size() < n)
            if (!ticks.wait(10000))
                return false;
        return true;
    }
};

// One main window with its services replaced by ones the test can watch. Lines to be found by the
// first read, and a failing source, are set up between construction and open(); the row, text and
// screenshot helpers need the window to be open.
struct Window {
    MainWindowFixture f;
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    // Connects to the display named in the environment at this moment, so DISPLAY must be right
    // before a Window is built.
    std::unique_ptr<X11Pasteboard> pasteboard = std::make_unique<X11Pasteboard>(qgetenv("DISPLAY"), continuousSleep());
    TickWatch ticks;
    QQuickWindow* w = nullptr;
    XTestInput input;

    explicit Window(bool dark = false)
    {
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        // Both lambdas keep this, so the Window has to stay where it was built. The inner one
        // notes the timer's address before handing over ownership, which is how ticks gets its
        // timer.
        f.addServices = [this](Services& s) {
            s.logSource = source;
            s.pasteboard = pasteboard.get();
            s.logsTimer = [this] {
                auto timer = std::make_unique<ContinuousTimer>();
                ticks.timer = timer.get();
                return timer;
            };
        };
    }
    bool open()
    {
        w = f.openRoute(Route::logs, QStringLiteral("screen.logs"));
        // Waits until a read has begun, not until its lines are shown. Callers therefore wait
        // again with QTRY_VERIFY for the rows or the error they expect.
        return w && QTest::qWaitFor([&] { return source->reads > 0; }, 10000);
    }
    LogsScreenModel* model() const { return f.screenModel<LogsScreenModel>(QStringLiteral("screen.logs")); }
    // Searches the items now under the table's content item for one with exactly this message.
    // Null means no table or no such row yet, so callers poll it.
    QQuickItem* rowShowing(const QString& message) const
    {
        QQuickItem* table = f.item(QStringLiteral("logs.table"));
        QQuickItem* content = table ? table->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content)
            return nullptr;
        for (QQuickItem* row : content->childItems())
            if (row->property("message").toString() == message)
                return row;
        return nullptr;
    }
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        // A missing item gives a text that names it, so a failed comparison says which item was
        // not there.
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void keep(const QString& state, bool dark) const
    {
        // A QVERIFY that fails in here marks the test as failed but returns from keep alone; the
        // test's later steps still run.
        QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("logs-") + state + (dark ? "-dark" : "-light")));
    }
};

// The category of this logger becomes the tag in the table and the end of the chip's name,
// logs.tag.logs-window-test.
const Logger testLog(QStringLiteral("logs-window-test"));

} // namespace

class tst_LogsScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Logger::setStderrEnabled(false); }
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // A line written while the screen shows is in the table within one tick; selecting
    // it opens the pane, Copy puts exactly its message on the clipboard; the Ok pill
    // matches nothing and closes the pane.
    void aLineFromSelectionToCopy_data() { themes(); }
    void aLineFromSelectionToCopy()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        // Markup and quotes are in the message on purpose: row, pane and clipboard must all give
        // them back unchanged.
        const QString message
            = QStringLiteral("Pasted <b>12</b> chars into \"editor\" %1").arg(dark ? "dark" : "light");
        // Passed as an argument, so the message itself is not read as the format.
        testLog.error("%1", message);
        // The tick starts the read that brings the line in; the row can appear a little later,
        // hence the polling after it.
        QVERIFY(t.ticks.waitForTicks(1));
        QTRY_VERIFY(t.rowShowing(message));
        QCOMPARE(t.rowShowing(message)
                     ->findChild<QQuickItem*>(QStringLiteral("logs.row.message"))
                     ->property("text")
                     .toString(),
            message);
        QTRY_VERIFY(t.f.item(QStringLiteral("logs.tag.logs-window-test")));
        t.keep(QStringLiteral("entries"), dark);

        QVERIFY(clickItem(t.input, t.rowShowing(message)));
        QTRY_VERIFY(t.model()->hasSelection());
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("logs.detail"))));
        QCOMPARE(t.text(QStringLiteral("logs.detail.message")), message);
        QCOMPARE(t.text(QStringLiteral("logs.detail.category")), QStringLiteral("logs-window-test"));
        QCOMPARE(
            t.text(QStringLiteral("logs.detail.meta.Process")), QString::number(QCoreApplication::applicationPid()));
        t.keep(QStringLiteral("selection"), dark);

        QVERIFY(t.f.click(t.input, QStringLiteral("logs.detail.copy")));
        // First the app's own view of the clipboard, polled until the click has taken effect, then
        // the view of another program.
        QTRY_VERIFY(t.pasteboard->string() == message);
        QCOMPARE(clipboardFromOutside(qgetenv("DISPLAY")), message);

        // Chip 2 is the ok level. The store's severities map to info or err, so no line of the log
        // can match it, and the selected line is filtered away with the rest.
        QVERIFY(t.f.click(t.input, QStringLiteral("logs.level.2")));
        QTRY_VERIFY(t.model()->levelFilter() == LogLevel::ok);
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("logs.empty"))));
        QCOMPARE(
            t.text(QStringLiteral("logs.empty.title")), QStringLiteral("No log entries match the current filters."));
        QVERIFY(!t.model()->selectedID());
        QVERIFY(!visibleOnScreen(t.f.item(QStringLiteral("logs.detail"))));
        t.keep(QStringLiteral("no-matches"), dark);
    }

    // Long tags sit whole on one line in a column of their width, clear of the
    // messages; more chips than one line holds wrap onto the next, none past the edge.
    void longTagsAndManyChipsFit_data() { themes(); }
    void longTagsAndManyChipsFit()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        QStringList tags;
        // Zero-padded to two digits, 00 to 13, so all the tags are equally long.
        for (int i = 0; i < 14; ++i)
            tags << QStringLiteral("long-logs-tag-%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& tag : std::as_const(tags))
            Logger(tag).info("a line of %1", tag);
        // This line is written last, so its row shows that the lines before it have been logged
        // too.
        QTRY_VERIFY(t.rowShowing(QStringLiteral("a line of ") + tags.last()));
        QQuickItem* row = t.rowShowing(QStringLiteral("a line of ") + tags.last());
        auto* tag = row->findChild<QQuickItem*>(QStringLiteral("logs.row.tag"));
        auto* message = row->findChild<QQuickItem*>(QStringLiteral("logs.row.message"));
        QVERIFY(tag && message);
        QCOMPARE(tag->property("lineCount").toInt(), 1);
        QVERIFY(!tag->property("truncated").toBool());
        // One untruncated line is not enough: the text must also fit the width of its column, and
        // the column must end before the message starts.
        QVERIFY(tag->property("contentWidth").toReal() <= tag->width());
        QVERIFY2(tag->x() + tag->width() < message->x(), qPrintable(QString::number(message->x())));
        QTRY_VERIFY(t.f.item(QStringLiteral("logs.tag.") + tags.last()));
        for (const QString& name : std::as_const(tags)) {
            QQuickItem* chip = t.f.item(QStringLiteral("logs.tag.") + name);
            QVERIFY(chip);
            // A chip's own x is relative to its parent, so its rectangle is mapped to the scene
            // before it is held against the window's width.
            const QRectF onWindow = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            QVERIFY2(onWindow.right() <= t.w->width(), qPrintable(name));
        }
        t.keep(QStringLiteral("long-tags"), dark);
    }

    // A store that cannot be read says so in the header and in the table.
    void aStoreThatFails_data() { themes(); }
    void aStoreThatFails()
    {
        QFETCH(bool, dark);
        Window t(dark);
        // Set before opening, so the very first read fails and no earlier lines are on show.
        t.source->failing = true;
        QVERIFY(t.open());
        QTRY_VERIFY(t.model()->loadError());
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("logs.empty"))));
        QCOMPARE(t.text(QStringLiteral("logs.empty.title")), QStringLiteral("Couldn't read the system log store."));
        QCOMPARE(t.text(QStringLiteral("logs.empty.detail")),
            QStringLiteral("The log store could not be opened (permission denied)."));
        QCOMPARE(t.model()->metaLines().first(), QStringLiteral("log store unavailable"));
        t.keep(QStringLiteral("error"), dark);
    }

    // Tail off: ticks go on, reads stop. Tail on: the scroll position holds through ten
    // ticks of reads.
    void tailingAndTheScrollPosition()
    {
        Window t;
        // Written before opening, so that the table is long enough to scroll. The check below asks
        // for at least 300, since the process's log may hold other lines too.
        for (int i = 0; i < 300; ++i)
            testLog.info("filler line %1", i);
        QVERIFY(t.open());
        QTRY_VERIFY(t.model()->entries().size() >= 300);

        QVERIFY(t.f.click(t.input, QStringLiteral("logs.tail")));
        QTRY_VERIFY(!t.model()->tailing());
        // A read started before the switch went off could still be running; the count is taken
        // once none is left, or it might move afterwards.
        QTRY_COMPARE(t.model()->readsInFlight(), 0);
        const int reads = t.source->reads;
        // Two more ticks prove that the timer still runs, so an unchanged count means that the
        // ticks no longer lead to reads.
        QVERIFY(t.ticks.waitForTicks(2));
        QCOMPARE(t.source->reads.load(), reads);
        QCOMPARE(t.model()->metaLines().at(1), QStringLiteral("tail \u00b7 paused"));

        QVERIFY(t.f.click(t.input, QStringLiteral("logs.tail")));
        QTRY_VERIFY(t.model()->tailing());
        QQuickItem* table = t.f.item(QStringLiteral("logs.table"));
        table->setProperty("contentY", 1200.0);
        // Reads back what the table really took. It must be above 0, because at the top a jump
        // back to the start would go unnoticed.
        const qreal offset = table->property("contentY").toReal();
        QVERIFY(offset > 0);
        for (int tick = 0; tick < 10; ++tick) {
            // A new line for each tick gives the reads something to add, so the position is tested
            // against a table that changes.
            testLog.info("tick line %1", tick);
            QVERIFY(t.ticks.waitForTicks(1));
        }
        QTRY_COMPARE(t.model()->readsInFlight(), 0);
        // Ten ticks must bring at least nine reads, which leaves room for one tick without its
        // own: from a count of 5 it must reach 14.
        QVERIFY(t.source->reads >= reads + 9);
        QCOMPARE(table->property("contentY").toReal(), offset);
    }

    // The rows reach assistive technology over the real AT-SPI bus.
    void rowsReachTheAtSpiBus()
    {
        Window t;
        testLog.info("Read by another program");
        QVERIFY(t.open());
        QTRY_VERIFY(t.rowShowing(QStringLiteral("Read by another program")));
        // Each line of the tree is a role, a tab and a name, so the row must appear as a list item
        // named by its message.
        const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return lines.contains(QStringLiteral("list item\tRead by another program"));
        });
        // Checked again on the returned tree, so that a failure prints everything that was found.
        QVERIFY2(tree.contains(QStringLiteral("list item\tRead by another program")), qPrintable(tree.join('\n')));
    }

    // Signing out on Logs leaves it for Home and ends the screen with its reads.
    void signingOutEndsTheReads()
    {
        Window t;
        QVERIFY(t.open());
        // A QPointer turns null when its object is destroyed, so the end of the model can be
        // awaited without touching a dead object.
        QPointer<LogsScreenModel> model = t.model();
        QVERIFY(model);
        t.f.root()->account()->signOut();
        QTRY_COMPARE(t.f.root()->phase(), MainWindowRoot::Phase::signIn);
        QTRY_VERIFY(!model);
        // The route is already back on home while the sign-in phase shows, so Logs is not the
        // screen waiting behind it.
        QCOMPARE(t.f.root()->nav()->route(), Route::home);
        QVERIFY(!t.f.root()->nav()->isLogsVisible());
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_LogsScreen, runOnOwnDesktop<tst_LogsScreen>)

} // namespace LogsScreenTests

#include "tst_LogsScreen.moc"
