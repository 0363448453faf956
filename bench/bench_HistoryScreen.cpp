// The History screen over 10,000 entries: one keystroke of the search (the filter
// and the rows it hands the list), and scrolling the list on the software renderer,
// frame by frame: the wall interval between swaps (which holds the window's pacing) and
// each frame's processor time. Run inside scripts/testenv (the scrolling needs a
// display); goals: a keystroke under 4 ms, 95 % of frames under 16.7 ms.

#include "BenchClock.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "FrameCost.h"
#include "Shell/ThemeService.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Screens/History/HistoryScreenModel.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeVocabulary.h"
#include "support/FakeWorkspace.h"
#include "support/NoLearning.h"
#include "support/SQLiteHistory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// A static QML plugin is linked in only if something refers to its symbol; without this line the
// QML import could fail at run time.
Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;
using namespace quorvik::test;

namespace {

constexpr int entryCount = 10'000;

// Searches depth first along the visual tree (childItems, not QObject children), so it also
// reaches items a view has created and parented visually. The first match wins; null means no item
// of that name, or a null parent, so callers can poll it while the screen is still being built.
QQuickItem* findItem(QQuickItem* parent, const QString& name)
{
    if (!parent)
        return nullptr;
    if (parent->objectName() == name)
        return parent;
    for (QQuickItem* child : parent->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// 10,000 rows of a few sentences each, written in one transaction, then loaded.
bool fill(SQLiteHistory& store)
{
    // The rows go in through a connection of this function's own, straight into the store's file,
    // so the history knows nothing of them until it is switched below.
    sqlite3* db = nullptr;
    if (sqlite3_open(store.path().toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    // Without the explicit transaction each of the 10,000 inserts would commit, and wait for the
    // disk, on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO entries (id, text, created_at, source_bundle_id, window_name, ai_processed) "
        "VALUES (?, ?, ?, ?, ?, 1)",
        -1, &insert, nullptr);
    const QStringList words { QStringLiteral("meeting"), QStringLiteral("notes"), QStringLiteral("budget"),
        QStringLiteral("review"), QStringLiteral("draft"), QStringLiteral("reply"), QStringLiteral("schedule"),
        QStringLiteral("Monday"), QStringLiteral("invoice"), QStringLiteral("design") };
    const QStringList apps { QStringLiteral("org.example.Scribe"), QStringLiteral("org.example.Mail"),
        QStringLiteral("org.example.Chat"), QStringLiteral("org.example.Editor") };
    for (int i = 0; i < entryCount; ++i) {
        QString text;
        // The step of 3 shares no factor with the ten words, so the 24 picks use every word at
        // least twice and each entry contains "meeting". The number follows the last word: entry
        // 423 ends in "meeting 423", because (423 * 7 + 23 * 3) % 10 is 0. The whole phrase
        // "meeting 42" occurs in just 11 texts, 423 and 4203, 4213 up to 4293, so the typed query
        // goes from matching widely to matching little.
        for (int w = 0; w < 24; ++w)
            text += words.at((i * 7 + w * 3) % words.size()) + u' ';
        text += QString::number(i);
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        const QByteArray bytes = text.toUtf8();
        const QByteArray app = apps.at(i % apps.size()).toUtf8();
        // SQLITE_TRANSIENT has SQLite copy the bytes, so the bindings do not depend on these
        // arrays, which end with each pass of the loop.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        // Each row is a minute older than the one before, so entry 0 is the newest and no two
        // share a time.
        sqlite3_bind_double(insert, 3, 700'000'000.0 - i * 60.0);
        sqlite3_bind_text(insert, 4, app.constData(), int(app.size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 5);
        sqlite3_step(insert);
        // A stepped statement must be reset before it can be bound and run again. Reset keeps the
        // old bindings, but all five are set anew on each pass.
        sqlite3_reset(insert);
    }
    // The statement has to be finalized before the close: sqlite3_close refuses a connection that
    // still has one.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Switching to no user and then to u-1 makes the history load the rows written behind its
    // back. main signs in under the same id.
    store.history->switchTo(std::nullopt);
    QSignalSpy changed(store.history.get(), &ClipboardHistory::entriesChanged);
    store.history->switchTo(QStringLiteral("u-1"));
    // The exact count is the proof of a full load: with a single row missing, the wait runs out
    // after 60 s and returns false.
    return QTest::qWaitFor([&] { return store.history->entries().size() == entryCount; }, 60'000);
}

} // namespace

int main(int argc, char* argv[])
{
    // The graphics API can only be chosen before the first Quick window is made.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    SQLiteHistory store;
    if (!fill(store)) {
        std::fprintf(stderr, "the history did not load\n");
        return 1;
    }
    NoLearning learning;
    FakeVocabulary vocabulary;
    FakeWorkspace workspace;

    // One keystroke: typing "meeting 42" and erasing it again, a character at a time.
    {
        // The model gets bare pointers to main's locals; the block ends it before the window is
        // built, so its reactions to the history do not reach the scrolling figures.
        HistoryScreenModel::Services s;
        s.history = store.history.get();
        s.learning = &learning;
        s.vocabulary = &vocabulary;
        s.defaults = store.defaults.get();
        s.workspace = &workspace;
        HistoryScreenModel model(s, WindowEnvironment());
        const QString typed = QStringLiteral("meeting 42");
        std::vector<double> keystrokes;
        for (int run = 0; run < 5; ++run) {
            for (qsizetype n = 1; n <= typed.size() * 2; ++n) {
                // The length climbs to 10 and falls back to 0: n = 10 gives the whole phrase, n =
                // 11 gives 9 characters, n = 20 the empty query. Five runs of 20 steps make 100
                // samples.
                const qsizetype length = n <= typed.size() ? n : typed.size() * 2 - n;
                QElapsedTimer clock;
                clock.start();
                // Only what setQuery does before it returns is timed; work it might leave to the
                // event loop would not show here.
                model.setQuery(typed.left(length));
                keystrokes.push_back(clock.nsecsElapsed() / 1e6);
            }
        }
        std::printf("search keystroke over %d entries: median %.2f ms, 95th %.2f ms, worst %.2f ms (goal 4 ms)\n",
            entryCount, percentile(keystrokes, 0.5), percentile(keystrokes, 0.95),
            *std::max_element(keystrokes.begin(), keystrokes.end()));
    }

    // Scrolling the list on the real window, a step a frame.
    AuthServiceHarness auth;
    // The backend's answer and the saved session name the same user, u-1, whose entries fill
    // loaded; both are in place before make() is called.
    auth.backend.route("GET", QStringLiteral("/auth/v1/user"),
        ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"a@example.com\"}")));
    auth.saveSession(auth.jwt(3600), QStringLiteral("refresh"), SessionGrant::password,
        AuthUser { QStringLiteral("u-1"), QStringLiteral("a@example.com"), {}, {}, {}, {}, {} });
    auth.make();
    store.defaults->setValue(SettingsKeys::onboardingCompleted, true);
    ThemeService theme(*store.defaults, [](ThemeService::Mode) {});
    Tokens::setThemeService(&theme);
    Services services;
    services.auth = auth.service.get();
    services.theme = &theme;
    services.defaults = store.defaults.get();
    services.history = store.history.get();
    services.learning = &learning;
    services.vocabulary = &vocabulary;
    services.workspace = &workspace;
    // The services are moved from and must not be used afterwards. The objects they point to are
    // declared before the window, so they outlive it on every way out of main.
    std::unique_ptr<QQuickWindow> window = MainWindowFactory::create(std::move(services));
    if (!window) {
        std::fprintf(stderr, "the window could not be built\n");
        return 1;
    }
    window->show();
    // Qt Quick draws only once the window is exposed, and the scrolling below counts on frames
    // being swapped.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 1;
    MainWindowFactory::root(window.get())->nav()->selectNamed(QStringLiteral("history"));
    QQuickItem* list = nullptr;
    // The list may appear only some time after the screen is selected, so the tree is searched
    // again and again for up to 5 s. The lambda leaves the item it found in list.
    const bool found = QTest::qWaitFor(
        [&] { return (list = findItem(window->contentItem(), QStringLiteral("history.list"))) != nullptr; }, 5000);
    if (!found) {
        std::fprintf(stderr, "no History list\n");
        return 1;
    }
    FrameCost frames(*window);
    if (!scrollFrameByFrame(*window, *list, 600, 37, frames)) {
        std::fprintf(stderr, "the frames stopped\n");
        return 1;
    }
    // std::pair deduces const char* for both labels, so the two pairs have one type although the
    // literals differ in length.
    for (const auto& [what, ms] : { std::pair { "wall interval", frames.wallMilliseconds() },
             std::pair { "processor time", frames.cpuMilliseconds() } }) {
        // 16.7 ms is one frame at 60 Hz (1000 / 60).
        const auto under = std::count_if(ms.begin(), ms.end(), [](double m) { return m < 16.7; });
        // With 570 of 600 frames under the limit this prints 95.0 %. The max keeps an empty list
        // from dividing by zero. The goals are only printed: the exit code stays 0 however slow
        // the frames were.
        std::printf("scrolling %zu frames, %s: %.1f %% under 16.7 ms, median %.1f ms, 95th %.1f ms (goal 95 %%)\n",
            ms.size(), what, 100.0 * double(under) / double(std::max<size_t>(1, ms.size())), percentile(ms, 0.5),
            percentile(ms, 0.95));
    }
    // The window goes first, while the theme and stores it uses still exist; then Tokens gives up
    // its pointer to the local theme before that is destroyed.
    window.reset();
    Tokens::setThemeService(nullptr);
    return 0;
}
