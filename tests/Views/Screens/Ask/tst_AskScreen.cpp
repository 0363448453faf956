// The Ask route on the real main window: a seeded Ask history file, the real desktop
// clipboard, links opened through the real executor and workspace (a stand-in
// xdg-open records them), XTest input on an X server of the test's own with openbox,
// and the accessibility tree read over AT-SPI. With QUORVIK_SCREENSHOT_DIR set, each
// state is kept in both themes.
#include "Assistant/AssistantActionExecutor.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Stores/AskHistory.h"
#include "Views/Screens/Ask/AskScreenModel.h"
#include "support/MainWindowFixture.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/StandInProgram.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <X11/keysym.h>

namespace AskScreenTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;
using Kind = AskHistoryEntry::Kind;

namespace {

// Every item of that object name under `parent`, in the visual tree.
QList<QQuickItem*> findItems(QQuickItem* parent, const QString& name)
{
    QList<QQuickItem*> found;
    if (!parent)
        return found;
    if (parent->objectName() == name)
        found << parent;
    for (QQuickItem* child : parent->childItems())
        found << findItems(child, name);
    return found;
}

bool names(const QStringList& tree, const QString& name)
{
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

// Waits with the event loop running: the clipboard's owner is this process.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(10000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The rows the history file holds, read apart from the program.
int storedRows(const QString& path)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ask_entries", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

struct Window {
    QTemporaryDir dir;
    StandInPrograms programs { true };
    DesktopWorkspace workspace;
    AssistantActionExecutor executor { workspace };
    X11Pasteboard pasteboard;
    std::unique_ptr<AskHistory> history;
    MainWindowFixture f;
    QQuickWindow* w = nullptr;
    XTestInput input;

    // `entries` oldest first; stored before the window's history reads the file.
    explicit Window(const QList<AskHistoryEntry>& entries, bool dark = false)
    {
        programs.add(QStringLiteral("xdg-open"));
        {
            AskHistory seeding(500, [this](const QString&) { return path(); });
            seeding.switchTo(QStringLiteral("u-1"));
            for (const AskHistoryEntry& e : entries)
                QCoro::waitFor(seeding.add(e));
        }
        history = std::make_unique<AskHistory>(500, [this](const QString&) { return path(); });
        history->switchTo(QStringLiteral("u-1"));
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        f.addServices = [this](Services& s) {
            s.askHistory = history.get();
            s.actionExecutor = &executor;
            s.pasteboard = &pasteboard;
        };
    }
    QString path() const { return dir.filePath(QStringLiteral("ask_history.sqlite")); }
    bool open()
    {
        w = f.openRoute(Route::ask, QStringLiteral("screen.ask"));
        return w != nullptr;
    }
    AskScreenModel* model() const { return f.screenModel<AskScreenModel>(QStringLiteral("screen.ask")); }
    QQuickItem* list() const { return f.item(QStringLiteral("ask.list")); }
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // The row of a question on screen, none while it is not built or scrolled away.
    QQuickItem* row(const QString& question) const
    {
        for (QQuickItem* i : findItems(w->contentItem(), QStringLiteral("ask.history.row")))
            if (i->property("question").toString() == question && inView(i))
                return i;
        return nullptr;
    }
    // The list's end in view, and the list where it was at the last look: the header
    // above it may still grow in the first layout passes.
    mutable QRectF m_lastList;
    bool atEnd(const QString& name) const
    {
        QQuickItem* l = list();
        const QRectF now = l->mapRectToScene(QRectF(0, 0, l->width(), l->height()));
        const bool still = now == m_lastList;
        m_lastList = now;
        const qreal end = l->property("originY").toReal() + l->property("contentHeight").toReal() - l->height();
        l->setProperty("contentY", std::max(end, l->property("originY").toReal()));
        return still && inView(f.item(name));
    }
    // Shown inside the list's viewport, not only built.
    bool inView(QQuickItem* i) const
    {
        if (!visibleOnScreen(i))
            return false;
        const QRectF shown = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        return shown.contains(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    }
    bool detailShown() const
    {
        QQuickItem* d = f.item(QStringLiteral("ask.history.detail"));
        return d && d->isVisible() && model() && model()->detail();
    }
    void openEntry(const QString& question)
    {
        QTRY_VERIFY(row(question));
        QVERIFY(clickItem(input, row(question)));
        QTRY_VERIFY(detailShown());
    }
    void keep(const QString& name, bool dark) const
    {
        QVERIFY(keepScreenshot(w->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

const QDateTime base = QDateTime::currentDateTime().addDays(-3);

AskHistoryEntry answer(const QString& question, const QString& text, int minutesAfter = 0)
{
    return AskHistoryEntry { QUuid::createUuid(), base.addSecs(60 * minutesAfter), question, text, Kind::answer, {},
        {} };
}

QList<AskHistoryEntry> many(int count)
{
    QList<AskHistoryEntry> entries;
    for (int i = 0; i < count; ++i)
        entries << answer(
            QStringLiteral("Question %1").arg(i), QStringLiteral("Answer **%1** with a few words.").arg(i), i);
    return entries;
}

} // namespace

class tst_AskScreen : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The sidebar reaches the screen; the flow and the panels read as they should.
    void overview_data() { themes(); }
    void overview()
    {
        QFETCH(bool, dark);
        AskHistoryEntry action = answer("Play some yoga", "Searching **YouTube**", 30);
        action.kind = Kind::action;
        action.actionURL = QUrl("https://www.youtube.com/results?search_query=yoga");
        Window t({ answer("What is the capital of Peru?",
                       "## Lima\nLima is the capital.\n- Founded 1535\n- On the coast", 10),
                     action },
            dark);
        QVERIFY(t.open());
        t.f.root()->nav()->select(Route::home);
        QVERIFY(t.f.click(t.input, QStringLiteral("sidebar.route.ask")));
        QTRY_VERIFY(t.model() && visibleOnScreen(t.f.item(QStringLiteral("ask.banner"))));
        QTRY_VERIFY(t.f.item(QStringLiteral("ask.flow.row"))->isVisible());
        // The first step names the whole chord, wrapped if it must be, never cut.
        QQuickItem* press = t.f.item(QStringLiteral("ask.banner.step.1.title"));
        QVERIFY(press);
        QCOMPARE(press->property("text").toString(), QStringLiteral("Press Right Ctrl + Space"));
        QVERIFY(!press->property("truncated").toBool());
        QCOMPARE(press->property("lineCount").toInt(), 1); // the column grew for it
        QCOMPARE(t.text("ask.history.count"), "2 entries");
        QTRY_VERIFY(t.row("Play some yoga"));
        QCOMPARE(t.row("Play some yoga")->property("preview").toString(), "Opened \u00B7 Searching YouTube");
        t.keep("ask-overview", dark);
    }

    void emptyHistory_data() { themes(); }
    void emptyHistory()
    {
        QFETCH(bool, dark);
        Window t({}, dark);
        QVERIFY(t.open());
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("ask.history.empty"))));
        QCOMPARE(t.text("ask.history.count"), "0 entries");
        QVERIFY(!t.f.item(QStringLiteral("ask.history.clear"))->isEnabled());
        QTRY_VERIFY(t.atEnd(QStringLiteral("ask.history.clear")));
        t.keep("ask-empty", dark);
    }

    void readOverAtSpi()
    {
        Window t({ answer("Q", "A") });
        QVERIFY(t.open());
        const QStringList wanted { "How to use Ask Anything", "1. Press Right Ctrl + Space. Start Ask from any app",
            "2. Speak naturally. Ask or request a search", "3. Press Right Ctrl. Submit when you\u2019re done",
            "\u201CWhat\u2019s the weather tomorrow?\u201D", "YouTube \u00B7 Search for yoga workouts" };
        const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString& n) { return names(lines, n); });
        });
        for (const QString& name : wanted)
            QVERIFY2(names(tree, name), qPrintable(name));
    }

    // Escape (and Back) returns to the overview where it was scrolled to.
    void escapeKeepsTheScrollOffset()
    {
        Window t(many(40));
        QVERIFY(t.open());
        QQuickItem* list = t.list();
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 600);
        list->setProperty("contentY", list->property("originY").toReal() + 900);
        QQuickItem* target = nullptr;
        QTRY_VERIFY((target = [&]() -> QQuickItem* {
            for (QQuickItem* i : findItems(t.w->contentItem(), QStringLiteral("ask.history.row")))
                if (t.inView(i))
                    return i;
            return nullptr;
        }()));
        const qreal offset = list->property("contentY").toReal();
        const QString question = target->property("question").toString();
        t.openEntry(question);
        QCOMPARE(t.text("ask.history.question"), question);
        // Hidden behind the detail, not only transparent: nothing of it is reported as showing.
        QVERIFY(!t.f.item(QStringLiteral("ask.overview"))->isVisible());
        t.input.keys({ XK_Escape });
        QTRY_VERIFY(!t.detailShown());
        QCOMPARE(list->property("contentY").toReal(), offset);
        QVERIFY(t.row(question));
    }

    // Delete closes the detail at once; the row leaves once the store has deleted it.
    void deleteReturnsAtOnce()
    {
        Window t({ answer("Keep me", "a", 1), answer("Delete me", "b", 2) });
        QVERIFY(t.open());
        t.openEntry("Delete me");
        QSignalSpy detailChanged(t.model(), &AskScreenModel::detailChanged);
        QVERIFY(t.f.click(t.input, QStringLiteral("ask.history.delete")));
        QTRY_VERIFY(!detailChanged.isEmpty());
        QVERIFY(!t.model()->detail());
        QTRY_COMPARE(t.text("ask.history.count"), "1 entry");
        QCOMPARE(storedRows(t.path()), 1);
        // The overview fades back in as the detail closes; the row shows once it has.
        QTRY_VERIFY(t.row("Keep me"));
    }

    void clearAll_data() { themes(); }
    void clearAll()
    {
        QFETCH(bool, dark);
        Window t(many(3), dark);
        QVERIFY(t.open());
        const auto showClear = [&] {
            QTRY_VERIFY(t.atEnd(QStringLiteral("ask.history.clear")));
            QVERIFY(t.f.click(t.input, QStringLiteral("ask.history.clear")));
            QTRY_VERIFY(t.f.item(QStringLiteral("ask.clearDialog"))->isVisible());
        };
        showClear();
        QCOMPARE(t.text("ask.clearDialog.title"), "Clear all Ask history?");
        t.keep("ask-dialog", dark);
        QVERIFY(t.f.click(t.input, QStringLiteral("ask.clearDialog.cancel")));
        QTRY_VERIFY(!t.f.item(QStringLiteral("ask.clearDialog"))->isVisible());
        QCOMPARE(storedRows(t.path()), 3);
        QCOMPARE(t.text("ask.history.count"), "3 entries");

        showClear();
        QVERIFY(t.f.click(t.input, QStringLiteral("ask.clearDialog.confirm")));
        QTRY_VERIFY(!t.f.item(QStringLiteral("ask.clearDialog"))->isVisible());
        QTRY_COMPARE(t.text("ask.history.count"), "0 entries");
        QCOMPARE(storedRows(t.path()), 0);
    }

    // Only web addresses reach the desktop's opener, from the answer, the sources and
    // the opened link alike; raw HTML and images stay text and fetch nothing.
    void linksAndRawMarkup_data() { themes(); }
    void linksAndRawMarkup()
    {
        QFETCH(bool, dark);
        Window t({}, dark);
        // The pictures would be fetched from the test backend.
        const QString picture = t.f.auth.backend.url(QStringLiteral("/p.png")).toString();
        AskHistoryEntry e = answer("Sources please",
            QStringLiteral("See [x](smb://h/s) and [docs](https://docs.example/a).\n<img src=\"%1\"> ![a](%1) <b>x</b>")
                .arg(picture));
        e.sources = { { "Docs", QUrl("https://docs.example/a") }, { "Passwords", QUrl("file:///etc/passwd") } };
        QVERIFY(QCoro::waitFor(t.history->add(e)));
        QVERIFY(t.open());
        t.openEntry("Sources please");
        QList<QQuickItem*> links = findItems(t.w->contentItem(), QStringLiteral("ask.history.link"));
        links.removeIf([](QQuickItem* i) { return !i->isVisible(); });
        QCOMPARE(links.size(), 2);
        QQuickItem* block = t.f.item(QStringLiteral("ask.markdown.block"));
        QVERIFY(block);
        // The refused ones first: once the web address has arrived, they were handled.
        // Each is clicked once the pointer is seen over it. The "x" of "See x" is the
        // link to smb://h/s.
        const auto clickOver = [&](QPoint at, const std::function<bool()>& over) {
            t.input.move(at);
            QTRY_VERIFY(over());
            QVERIFY(clickIn(t.input, t.w, at));
        };
        QRectF at;
        QMetaObject::invokeMethod(block, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, 4));
        clickOver(block->mapToGlobal(QPointF(at.x() + 2, at.center().y())).toPoint(),
            [&] { return block->property("hoveredLink").toString() == "smb://h/s"; });
        for (QQuickItem* link : { links.at(1), links.at(0) }) {
            QQuickItem* area = findItem(link, QStringLiteral("ask.history.link.area"));
            clickOver(settledCentre(link), [&] { return area->property("containsMouse").toBool(); });
        }
        QTRY_COMPARE(t.programs.record(), QStringList { "xdg-open https://docs.example/a" });
        QMetaObject::invokeMethod(block, "selectAll");
        const QString shown = block->property("selectedText").toString();
        QVERIFY2(shown.contains(QStringLiteral("<img src=\"%1\">").arg(picture)), qPrintable(shown));
        QVERIFY2(shown.contains(" a <b>x</b>"), qPrintable(shown));
        QMetaObject::invokeMethod(block, "deselect");
        QQuickItem* area = findItem(links.at(0), QStringLiteral("ask.history.link.area"));
        t.input.move(t.w->mapToGlobal(QPoint(t.w->width() - 8, t.w->height() / 2)));
        QTRY_VERIFY(!area->property("containsMouse").toBool());
        t.keep("ask-detail-answer", dark);
        for (const RecordedRequest& r : t.f.auth.backend.requests())
            QVERIFY2(!r.path.endsWith(".png"), qPrintable(r.path));
    }

    void actionDetail_data() { themes(); }
    void actionDetail()
    {
        QFETCH(bool, dark);
        AskHistoryEntry e = answer("Find a standing desk", "Opening **Amazon** search");
        e.kind = Kind::action;
        e.actionURL = QUrl("https://www.amazon.com/s?k=standing+desk");
        Window t({ e }, dark);
        QVERIFY(t.open());
        t.openEntry("Find a standing desk");
        QCOMPARE(t.text("ask.history.detail.title"), "Action Details");
        QVERIFY(t.f.item(QStringLiteral("ask.history.opened"))->isVisible());
        t.keep("ask-detail-action", dark);
    }

    // The clipboard gets the plain text only; "Copied" ends 1.5 s after the first copy.
    void copiesPlainText()
    {
        Window t({ answer("List", "# Title\n- a\n- b") });
        QVERIFY(t.open());
        t.openEntry("List");
        QCOMPARE(t.text("ask.history.detail.characters"), "13");
        QElapsedTimer clock;
        QVERIFY(t.f.click(t.input, QStringLiteral("ask.history.copy")));
        QTRY_VERIFY(t.model()->detail()->copied());
        clock.start();
        QCOMPARE(run("xclip", { "-selection", "clipboard", "-o" }), "Title\n\u2022 a\n\u2022 b");
        const QString targets = run("xclip", { "-selection", "clipboard", "-o", "-t", "TARGETS" });
        QVERIFY2(!targets.contains("text/html"), qPrintable(targets));
        QTRY_VERIFY(clock.elapsed() >= 1000);
        QVERIFY(t.f.click(t.input, QStringLiteral("ask.history.copy")));
        QTRY_VERIFY_WITH_TIMEOUT(!t.model()->detail()->copied(), 5000);
        QVERIFY2(clock.elapsed() < 2300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(t.f.item(QStringLiteral("ask.history.copy"))->property("title").toString(), "Copy Answer");
    }

    void narrowWindowStacks_data() { themes(); }
    void narrowWindowStacks()
    {
        QFETCH(bool, dark);
        Window t({ answer("Q", "A") }, dark);
        QVERIFY(t.open());
        // Narrower than the window allows, to reach the stacked layout.
        t.w->setMinimumWidth(600);
        t.w->resize(700, t.w->height());
        QTRY_VERIFY(t.f.item(QStringLiteral("ask.flow.column"))->isVisible());
        QVERIFY(!t.f.item(QStringLiteral("ask.flow.row"))->isVisible());
        QQuickItem* quick = t.f.item(QStringLiteral("ask.panels.quick"));
        QQuickItem* safe = t.f.item(QStringLiteral("ask.panels.safe"));
        QTRY_VERIFY(safe->y() >= quick->y() + quick->height());
        QCOMPARE(safe->x(), quick->x());
        QQuickItem* list = t.list();
        list->setProperty("contentY", list->property("originY"));
        t.keep("ask-narrow", dark);
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_AskScreen, runOnOwnDesktop<tst_AskScreen>)

} // namespace AskScreenTests

#include "tst_AskScreen.moc"
