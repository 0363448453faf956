// The whole window from the keyboard, on the real main window: XTest keys on an X
// server of the test's own with openbox, the focus as the window and its AT-SPI tree
// report it. Tab walks the title bar, the sidebar and the screen in reading order and
// Shift+Tab comes back; Space and Return act as a click; lists and the Transforms grid
// are one stop each, moved by the arrows; Tab stays inside an open menu; the focus
// survives the Logs screen's live changes; a settings page reports to AT-SPI only what
// shows of it; the ring shows for keyboard focus only; whatever holds the window (a modal, a confirmation, the settings
// popover, the walkthrough) keeps Tab, hover and clicks from what lies behind it, closes on Escape and gives the focus
// back. With QUORVIK_SCREENSHOT_DIR set, the rings are kept in both themes.
#include "Assistant/TransformService.h"
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Linux/Speech/PocketSphinxModelInventory.h"
#include "Logging/Logger.h"
#include "Views/Screens/Dictionary/DictionaryScreenModel.h"
#include "Views/Screens/Logs/LogSource.h"
#include "Views/Screens/Transforms/TransformsScreenModel.h"
#include "Views/Window/ModalKind.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "support/FakeTransformHotkeys.h"
#include "support/MainWindowFixture.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/SQLiteHistory.h"
#include "support/Screenshots.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/X11KeyFunctions.h"
#include "support/XTestInput.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

namespace WindowKeyboardTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;
using Mode = ThemeService::Mode;

namespace {

const QString table = MainWindowFixture::vocabularyTable();
const Logger keyboardLog(QStringLiteral("keyboard-window-test"));

// What comes before every screen's own controls: the title bar's, then the sidebar's.
const QStringList windowChrome { QStringLiteral("titlebar.stats"), QStringLiteral("titlebar.account"),
    QStringLiteral("titlebar.accountMenu"), QStringLiteral("sidebar.toggle"), QStringLiteral("sidebar.route.home"),
    QStringLiteral("sidebar.route.ask"), QStringLiteral("sidebar.route.transforms"),
    QStringLiteral("sidebar.route.dictionary"), QStringLiteral("sidebar.route.voiceEngine"),
    QStringLiteral("sidebar.route.logs"), QStringLiteral("sidebar.route.stats"),
    QStringLiteral("sidebar.route.history"), QStringLiteral("sidebar.settings"), QStringLiteral("sidebar.theme") };

QJsonObject term(const QString& word)
{
    return QJsonObject { { "id", QUuid::createUuidV5(QUuid(), word).toString(QUuid::WithoutBraces) }, { "term", word },
        { "replacement", "" }, { "is_favorite", false }, { "created_at", "2026-01-01T00:00:00Z" },
        { "source", "manual" } };
}

// A log of a few lines in two categories that gains no more: the Logs screen's tag chips
// stay the same whatever the test process logs meanwhile (which categories it has logged
// by then depends on the tests run before).
class SteadyLog final : public LogSource {
public:
    SteadyLog()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto line = [&](int secondsAgo, const QString& category, const QString& message, LogLevel level) {
            LogEntry entry;
            entry.date = now.addSecs(-secondsAgo);
            entry.level = level;
            entry.category = category;
            entry.message = message;
            entry.subsystem = QStringLiteral("com.quorvik.mac");
            entry.processID = 77;
            return entry;
        };
        m_lines = { line(30, QStringLiteral("indicator"), QStringLiteral("shown"), LogLevel::info),
            line(20, QStringLiteral("theme"), QStringLiteral("flipped"), LogLevel::ok),
            line(10, QStringLiteral("indicator"), QStringLiteral("hidden"), LogLevel::warn) };
    }
    tl::expected<QVector<LogEntry>, QString> read(const QDateTime& since) override
    {
        QVector<LogEntry> lines;
        for (const LogEntry& entry : m_lines)
            if (entry.date > since)
                lines.append(entry);
        return lines;
    }

private:
    QVector<LogEntry> m_lines;
};

// What the History screen and the voice-engine page stand on, which the window offers
// those routes only over: a dictation history on SQLite with one entry, correction
// learning with Hunspell, and the on-device engines over Debian's PocketSphinx model and
// a Parakeet model from a scripted backend.
struct HistoryAndVoiceEngine {
    SQLiteHistory store;
    SystemSpellChecker spelling;
    DictionaryLearningAnalyzer learning;
    PocketSphinxModelInventory inventory { PocketSphinxConfig {} };
    QTemporaryDir models;
    ScriptedParakeetBackend parakeet;

    explicit HistoryAndVoiceEngine(MainWindowFixture& f)
        : store(f.defaults.get())
        , learning(*f.vocabulary, spelling)
    {
        store.now = QDateTime::currentDateTimeUtc();
        store.add(QStringLiteral("hello world"), QStringLiteral("org.example.Scribe"), 300);
        f.history = store.history.get();
        f.learning = &learning;
        f.useVoiceEngine(inventory, models.path(), true, parakeet.backend());
    }
};

struct Window {
    MainWindowFixture f;
    FakeTransformHotkeys hotkeys;
    std::unique_ptr<TransformService> transforms;
    std::unique_ptr<HistoryAndVoiceEngine> historyAndVoiceEngine;
    std::shared_ptr<LogSource> log; // the process's own unless set before open()
    QQuickWindow* w = nullptr;
    XTestInput input;

    explicit Window(bool dark = false, const QStringList& words = {})
    {
        f.theme->setMode(dark ? Mode::dark : Mode::light);
        // The shortcut capture reads the window's keys through the X key table.
        transforms = std::make_unique<TransformService>(hotkeys, *f.defaults);
        f.addServices = [this](Services& s) {
            s.transforms = transforms.get();
            s.keyCode = x11KeyCode;
            s.modifierFlags = x11ModifierFlags;
            if (log)
                s.logSource = log;
        };
        QJsonArray rows;
        for (const QString& word : words)
            rows << term(word);
        f.auth.backend.route("GET", table, ScriptedReply::json(200, rows));
        if (!words.isEmpty())
            QCoro::waitFor(f.vocabulary->load());
    }
    bool open()
    {
        w = f.open();
        if (!w)
            return false;
        w->requestActivate();
        return QTest::qWaitFor([&] { return w->isActive() && input.keyboardFree(); }, 10000);
    }
    MainWindowRoot& root() const { return *f.root(); }
    QString focused() const { return focusName(w->activeFocusItem()); }
    bool inside(const QString& layer) const
    {
        QQuickItem* holder = f.item(layer);
        QQuickItem* item = w->activeFocusItem();
        return holder && item && (item == holder || holder->isAncestorOf(item));
    }
    // The route shown with its screen built.
    bool show(const QString& route, const QString& screen)
    {
        root().nav()->selectNamed(route);
        return QTest::qWaitFor([&] { return visibleOnScreen(f.item(screen)); });
    }
    // Tab until the named stop has the focus (at most once round the window).
    bool tabTo(const QString& name)
    {
        for (int i = 0; i < 80; ++i) {
            if (focused() == name)
                return true;
            tabOnce(input, w);
        }
        return false;
    }
    // Whether the focus is in an open menu (a popup).
    bool inMenu() const
    {
        for (QQuickItem* at = w->activeFocusItem(); at; at = at->parentItem())
            if (at->inherits("QQuickPopupItem"))
                return at->isVisible();
        return false;
    }
    // Whether a focus ring shows anywhere in the window.
    bool anyRing() const
    {
        const std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
            if (!item->isVisible())
                return false;
            if (item->objectName() == QStringLiteral("focusRing"))
                return true;
            const QList<QQuickItem*> children = item->childItems();
            return std::any_of(children.begin(), children.end(), shows);
        };
        return shows(w->contentItem());
    }
    DictionaryScreenModel* dictionary() const
    {
        return f.screenModel<DictionaryScreenModel>(QStringLiteral("screen.dictionary"));
    }
    template <typename Model> Model* screenModel(const QString& screen) const { return f.screenModel<Model>(screen); }
    void keep(const QString& name, bool dark) const
    {
        QVERIFY(keepScreenshot(w->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

// The kinds of layer that hold the window, opened as their owners open them.
enum class Layer {
    settingsPopover,
    entryEditor,
    rebind,
    testMicrophone,
    deleteConfirmation,
    transformEditor,
    walkthrough
};

} // namespace

class tst_WindowKeyboard : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // The title bar, then the sidebar, in reading order; Shift+Tab comes back.
    void tabWalksTheWindowChrome()
    {
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("home"), QStringLiteral("home")));
        const QString walk = walkFocus(t.input, t.w, windowChrome);
        QVERIFY2(walk.isEmpty(), qPrintable(walk));
        // The window's own accessibility tree reports the same focus.
        QVERIFY(t.tabTo(QStringLiteral("sidebar.route.dictionary")));
        const QString missing
            = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), { QStringLiteral("page tab\tDictionary") });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QStringList focused = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            [](const QStringList& lines) { return lines.contains(QStringLiteral("page tab\tDictionary")); },
            { QStringLiteral("focused") });
        QVERIFY2(focused.contains(QStringLiteral("page tab\tDictionary")), qPrintable(focused.join(u'\n')));
    }

    // Each screen's and settings page's own stops after the sidebar, in reading order,
    // then round to the title bar; Shift+Tab comes back to the sidebar.
    void tabWalksEachScreen_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("stops");
        const QString chip = QStringLiteral("dictionary.chip.")
            + QUuid::createUuidV5(QUuid(), QStringLiteral("quorvik")).toString(QUuid::WithoutBraces);
        QTest::newRow("home") << "home"
                              << "home"
                              << QStringList { "home.banner.try", "home.banner.how", "home.activity.search",
                                     "home.binding.change" };
        QTest::newRow("ask") << "ask"
                             << "screen.ask" << QStringList { "ask.list" };
        QTest::newRow("transforms") << "transforms"
                                    << "screen.transforms"
                                    << QStringList { "transforms.reset", "transforms.create", "transforms.card.0" };
        QTest::newRow("dictionary") << "dictionary"
                                    << "screen.dictionary"
                                    << QStringList { "dictionary.add", "dictionary.explainer.close",
                                           "dictionary.chip.add", chip, "dictionary.row.quorvik",
                                           "dictionary.refresh" };
        QTest::newRow("logs") << "logs"
                              << "screen.logs"
                              << QStringList { "logs.level.0", "logs.level.1", "logs.level.2", "logs.level.3",
                                     "logs.level.4", "logs.tail", "logs.tag.all", "logs.tag.indicator",
                                     "logs.tag.theme", "logs.search", "logs.row.0" };
        QTest::newRow("voice engine") << "voiceEngine"
                                      << "voiceEngine.screen"
                                      << QStringList { "voiceEngine.row.cloud", "voiceEngine.row.appleSpeech",
                                             "voiceEngine.row.parakeet", "voiceEngine.activate.parakeet" };
        QTest::newRow("history") << "history"
                                 << "history"
                                 << QStringList { "history.search", "history.entry", "history.clear",
                                        "history.detail.copy", "history.detail.edit", "history.detail.report",
                                        "history.detail.delete" };
        QTest::newRow("stats") << "stats"
                               << "screen.stats" << QStringList { "segment.0", "segment.1", "segment.2", "segment.3" };
        QTest::newRow("account") << "account"
                                 << "settings.account"
                                 << QStringList { "settings.account.firstName", "settings.account.lastName",
                                        "settings.account.changeAvatar", "settings.account.signOut",
                                        "settings.account.deleteAccount" };
        QTest::newRow("shortcuts") << "shortcuts"
                                   << "settings.shortcuts"
                                   << QStringList { "settings.shortcuts.record.change",
                                          "settings.shortcuts.privatePaste.change", "settings.shortcuts.rewrite.change",
                                          "settings.shortcuts.ask.change", "settings.shortcuts.cancel.change",
                                          "segment.0", "segment.1", "segment.0", "segment.1", "segment.0", "segment.1",
                                          "segment.2", "row.switch" };
        QTest::newRow("microphone") << "microphone"
                                    << "settings.microphone"
                                    << QStringList { "settings.microphone.select.0", "settings.microphone.openTest" };
        QTest::newRow("general") << "general"
                                 << "settings.general"
                                 << QStringList { "segment.0", "segment.1", "row.switch", "row.switch", "row.switch",
                                        "row.switch", "row.switch", "settings.fillerWords.switch" };
        QTest::newRow("onboarding") << "onboarding"
                                    << "settings.onboarding.screen"
                                    << QStringList { "settings.onboarding.open",
                                           "settings.onboarding.microphone.action",
                                           "settings.onboarding.accessibility.action" };
    }
    void tabWalksEachScreen()
    {
        QFETCH(QString, route);
        QFETCH(QString, screen);
        QFETCH(QStringList, stops);
        Window t(false, { QStringLiteral("quorvik") });
        if (route == QLatin1String("history") || route == QLatin1String("voiceEngine"))
            t.historyAndVoiceEngine = std::make_unique<HistoryAndVoiceEngine>(t.f);
        if (route == QLatin1String("logs"))
            t.log = std::make_shared<SteadyLog>();
        QVERIFY(t.open());
        QVERIFY(t.show(route, screen));
        QVERIFY(t.tabTo(QStringLiteral("sidebar.theme")));
        const QString walk = walkFocus(t.input, t.w, stops + QStringList { QStringLiteral("titlebar.stats") });
        QVERIFY2(walk.isEmpty(), qPrintable(walk));
        QCOMPARE(tabOnce(t.input, t.w, true), QStringLiteral("sidebar.theme"));
    }

    // Each step of the walkthrough: its own controls, then Skip, Back and the step's
    // forward button; Return on that goes on to the next step.
    void tabWalksEachWalkthroughStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("stops");
        const QStringList footer { "onboarding.skip", "onboarding.back", "onboarding.forward" };
        QTest::newRow("welcome") << 0 << QStringList { "onboarding.skip", "onboarding.forward" };
        QTest::newRow("binding") << 1 << QStringList { "onboarding.enableAccessibility" } + footer;
        QTest::newRow("microphone") << 2 << footer;
        QTest::newRow("privacy") << 3 << footer;
        QTest::newRow("ask") << 4 << footer;
        QTest::newRow("ready") << 5 << footer;
    }
    void tabWalksEachWalkthroughStep()
    {
        QFETCH(int, step);
        QFETCH(QStringList, stops);
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("home"), QStringLiteral("home")));
        t.root().onboarding()->openFromSettings();
        QTRY_VERIFY(t.inside(QStringLiteral("onboarding.overlay")));
        QObject* model = t.f.item(QStringLiteral("onboarding.overlay"))->property("model").value<QObject*>();
        for (int i = 0; i < step; ++i) {
            QVERIFY(t.tabTo(QStringLiteral("onboarding.forward")));
            QVERIFY(keysIn(t.input, t.w, { XK_Return }));
            QTRY_COMPARE(model->property("step").toInt(), i + 1);
        }
        const QString walk = walkFocus(t.input, t.w, stops);
        QVERIFY2(walk.isEmpty(), qPrintable(walk));
    }

    // Space and Return on a focused control do what its click does.
    void spaceAndReturnActAsAClick_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("space");
        QTest::addColumn<QString>("effect");
        QTest::newRow("a sidebar row, Return") << "sidebar.route.dictionary" << false << "route dictionary";
        QTest::newRow("a sidebar row, Space") << "sidebar.route.logs" << true << "route logs";
        QTest::newRow("the title bar's Today") << "titlebar.stats" << false << "route stats";
        QTest::newRow("an icon button") << "sidebar.settings" << true << "settings";
        QTest::newRow("the theme button") << "sidebar.theme" << false << "dark";
    }
    void spaceAndReturnActAsAClick()
    {
        QFETCH(QString, stop);
        QFETCH(bool, space);
        QFETCH(QString, effect);
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("home"), QStringLiteral("home")));
        QVERIFY(t.tabTo(stop));
        QVERIFY(keysIn(t.input, t.w, { space ? xcb_keysym_t(XK_space) : xcb_keysym_t(XK_Return) }));
        if (effect.startsWith(QStringLiteral("route ")))
            QTRY_COMPARE(t.root().nav()->routeName(), effect.mid(6));
        else if (effect == QStringLiteral("settings"))
            QTRY_VERIFY(t.root().nav()->settingsPopoverOpen());
        else
            QTRY_COMPARE(t.f.theme->mode(), Mode::dark);
    }

    // In the Dictionary the list is one stop: the arrows move its current row, whose
    // actions then show as under the pointer; Return edits, Delete asks to delete, the
    // Menu key lists the row's actions.
    void theDictionaryListFromTheKeyboard()
    {
        Window t(false, { QStringLiteral("alpha"), QStringLiteral("beta") });
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("dictionary"), QStringLiteral("screen.dictionary")));
        // The list's stop is its current row, the first at first.
        QVERIFY(t.tabTo(QStringLiteral("dictionary.row.alpha")));
        QTRY_VERIFY(findItem(t.f.item(QStringLiteral("dictionary.row.alpha")), QStringLiteral("dictionary.row.edit"))
                        ->isVisible());
        QVERIFY(keysIn(t.input, t.w, { XK_Down }));
        QTRY_COMPARE(t.focused(), QStringLiteral("dictionary.row.beta"));
        QVERIFY(keysIn(t.input, t.w, { XK_Delete }));
        QTRY_VERIFY(t.dictionary()->deletePending());
        // The confirmation holds the window; Escape dismisses it and the row has the focus again.
        QTRY_VERIFY(t.inside(QStringLiteral("dictionary.deleteDialog")));
        QVERIFY(keysIn(t.input, t.w, { XK_Escape }));
        QTRY_VERIFY(!t.dictionary()->deletePending());
        QTRY_COMPARE(t.focused(), QStringLiteral("dictionary.row.beta"));
        // Shift+F10 lists the row's actions; the first is Edit.
        QVERIFY(keysIn(t.input, t.w, { XK_Shift_L, XK_F10 }));
        QVERIFY(keysIn(t.input, t.w, { XK_Down }));
        QVERIFY(keysIn(t.input, t.w, { XK_Return }));
        QTRY_VERIFY(t.root().modalShown());
        QVERIFY(keysIn(t.input, t.w, { XK_Escape }));
        QTRY_VERIFY(!t.root().modalShown());
        QTRY_COMPARE(t.focused(), QStringLiteral("dictionary.row.beta"));
        // Return edits the current row.
        QVERIFY(keysIn(t.input, t.w, { XK_Return }));
        QTRY_VERIFY(t.root().modalShown());
    }

    // A settings page in the popover reports only what shows of it: a control scrolled
    // out of the page's view is out of the accessibility tree, and back in once it is
    // scrolled back (here by Tab, which scrolls the focused control into view).
    void aPageScrolledAwayIsOutOfTheTree()
    {
        Window t;
        QVERIFY(t.open());
        t.root().nav()->openSettingsNamed(QStringLiteral("general"));
        QTRY_VERIFY(visibleOnScreen(t.f.item(QStringLiteral("settings.general"))));
        QQuickItem* scroller
            = findItem(t.f.item(QStringLiteral("settings.general")), QStringLiteral("settings.scroller"));
        QVERIFY(scroller);
        const QString top = QStringLiteral("radio button\tLight");
        const QString bottom = QStringLiteral("check box\tRemove Filler Words");
        const auto reads = [&](bool topShown) {
            const QStringList tree = ownAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), [&](const QStringList& lines) {
                return lines.contains(top) == topShown && lines.contains(bottom) == !topShown;
            });
            return tree.contains(top) == topShown && tree.contains(bottom) == !topShown ? QString() : tree.join(u'\n');
        };
        QTRY_VERIFY(scroller->property("contentHeight").toReal() > scroller->height());
        QString tree = reads(true);
        QVERIFY2(tree.isEmpty(), qPrintable(tree));
        QVERIFY(t.tabTo(QStringLiteral("settings.fillerWords.switch")));
        QTRY_VERIFY(scroller->property("contentY").toReal() > 0);
        tree = reads(false);
        QVERIFY2(tree.isEmpty(), qPrintable(tree));
    }

    // The Transforms grid is one stop: Tab reaches its current card, the arrows move it by
    // cells and rows (End to the create tile), it is still current when the focus comes
    // back, and Return on it does what its click does.
    void theTransformsGridFromTheKeyboard_data() { themes(); }
    void theTransformsGridFromTheKeyboard()
    {
        QFETCH(bool, dark);
        Window t(dark);
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("transforms"), QStringLiteral("screen.transforms")));
        QVERIFY(t.tabTo(QStringLiteral("transforms.card.0")));
        const int columns = t.f.item(QStringLiteral("transforms.grid"))->property("columns").toInt();
        const int cards = 6;
        QVERIFY(columns > 1 && columns < cards);
        const auto cell = [&](int at) {
            return at < cards ? QStringLiteral("transforms.card.%1").arg(at) : QStringLiteral("transforms.createTile");
        };
        const struct {
            xcb_keysym_t key;
            int to;
        } steps[] = { { XK_Right, 1 }, { XK_Down, std::min(1 + columns, cards) }, { XK_End, cards },
            { XK_Left, cards - 1 }, { XK_Up, cards - 1 - columns } };
        for (const auto& step : steps) {
            QVERIFY(keysIn(t.input, t.w, { step.key }));
            QTRY_COMPARE(t.focused(), cell(step.to));
        }
        t.keep(QStringLiteral("focus-transforms-grid"), dark);
        QCOMPARE(tabOnce(t.input, t.w, true), QStringLiteral("transforms.create"));
        QCOMPARE(tabOnce(t.input, t.w), cell(cards - 1 - columns));
        QVERIFY(keysIn(t.input, t.w, { XK_Home }));
        QTRY_COMPARE(t.focused(), cell(0));
        QVERIFY(keysIn(t.input, t.w, { XK_Return }));
        QTRY_VERIFY(t.root().modalShown());
    }

    // Inside an open menu Tab and Shift+Tab step through its items and the menu keeps the
    // focus; Return then runs the item stepped to.
    void tabStaysInAnOpenMenu()
    {
        Window t(false, { QStringLiteral("alpha") });
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("dictionary"), QStringLiteral("screen.dictionary")));
        QVERIFY(t.tabTo(QStringLiteral("dictionary.row.alpha")));
        QVERIFY(keysIn(t.input, t.w, { XK_Shift_L, XK_F10 }));
        QTRY_VERIFY(t.inMenu());
        // Down to Edit, Delete, then back up to Edit.
        for (const bool back : { false, false, true }) {
            tabOnce(t.input, t.w, back);
            QVERIFY2(t.inMenu(), qPrintable(t.focused()));
        }
        QVERIFY(keysIn(t.input, t.w, { XK_Return }));
        QTRY_VERIFY(t.root().modalShown());
        QVERIFY(!t.dictionary()->deletePending());
    }

    // The Logs screen keeps the focus while its entries change under it: a new entry
    // changing the level pills' counts leaves the focused pill focused, Space on it
    // picks it and it keeps the focus, and the list hands its current row the focus and
    // takes it back without a binding loop (which left the list's idea of its focus
    // stale).
    void theLogsScreenKeepsTheFocusWhileItsEntriesChange()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Bb]inding loop")));
        Window t;
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("logs"), QStringLiteral("screen.logs")));
        QVERIFY(t.tabTo(QStringLiteral("logs.level.4")));
        const QPointer<QQuickItem> pill = t.w->activeFocusItem();
        const int before = pill->property("count").toInt();
        keyboardLog.error("%1", QStringLiteral("an entry while a level pill has the focus"));
        QTRY_VERIFY(pill && pill->property("count").toInt() > before);
        QCOMPARE(t.w->activeFocusItem(), pill.data());
        QVERIFY(keysIn(t.input, t.w, { XK_space }));
        QTRY_VERIFY(pill && pill->property("active").toBool());
        QCOMPARE(t.w->activeFocusItem(), pill.data());
        QVERIFY(t.tabTo(QStringLiteral("logs.row.0")));
        QCOMPARE(tabOnce(t.input, t.w, true), QStringLiteral("logs.search"));
        QCOMPARE(tabOnce(t.input, t.w), QStringLiteral("logs.row.0"));
    }

    // The ring shows after Tab, drawn around the control from the theme's tokens, and
    // goes with the next click.
    void theRingShowsForKeyboardFocusOnly_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("stop");
        for (const bool dark : { false, true }) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("sidebar, %s", theme) << dark << "home"
                                                << "home"
                                                << "sidebar.route.dictionary";
            QTest::addRow("dictionary, %s", theme) << dark << "dictionary"
                                                   << "screen.dictionary"
                                                   << "dictionary.add";
            QTest::addRow("settings, %s", theme) << dark << "general"
                                                 << "settings.general"
                                                 << "segment.1";
        }
    }
    void theRingShowsForKeyboardFocusOnly()
    {
        QFETCH(bool, dark);
        QFETCH(QString, route);
        QFETCH(QString, screen);
        QFETCH(QString, stop);
        Window t(dark);
        QVERIFY(t.open());
        QVERIFY(t.show(route, screen));
        QVERIFY(t.tabTo(stop));
        QVERIFY(t.anyRing());
        // Away and back: the picture around the control with and without its ring.
        tabOnce(t.input, t.w, true);
        const QImage without = t.w->grabWindow();
        QCOMPARE(tabOnce(t.input, t.w), stop);
        QVERIFY(drawnAround(t.w->activeFocusItem(), without));
        t.keep(QStringLiteral("focus-") + route, dark);
        // A click, on the screen's title, leaves no ring.
        QVERIFY(clickItem(t.input, t.f.item(screen)));
        QTRY_VERIFY(!t.anyRing());
    }

    // Whatever holds the window takes the focus, keeps Tab inside, lets no hover or
    // click reach what lies behind, closes on Escape and gives the focus back.
    void layersHoldTheWindow_data()
    {
        QTest::addColumn<Layer>("layer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("escapes");
        QTest::addColumn<QString>("reported"); // its line in the window's AT-SPI tree
        QTest::newRow("settings popover") << Layer::settingsPopover << "settings.card" << 1 << "dialog\tSettings";
        QTest::newRow("dictionary entry editor")
            << Layer::entryEditor << "modal.vocabularyTerm" << 1 << "dialog\tAdd to dictionary";
        QTest::newRow("capture new shortcut") << Layer::rebind << "modal.rebind" << 2 << "dialog\tCapture new shortcut";
        QTest::newRow("test microphone") << Layer::testMicrophone << "modal.testMic" << 1 << "dialog\tTest microphone";
        QTest::newRow("delete confirmation")
            << Layer::deleteConfirmation << "dictionary.deleteDialog" << 1 << "dialog\tDelete this word?";
        QTest::newRow("transform editor")
            << Layer::transformEditor << "modal.transform" << 1 << "dialog\tNew transform";
        QTest::newRow("walkthrough") << Layer::walkthrough << "onboarding.overlay" << 1 << "panel\tOnboarding";
    }
    void layersHoldTheWindow()
    {
        QFETCH(Layer, layer);
        QFETCH(QString, name);
        QFETCH(int, escapes);
        QFETCH(QString, reported);
        Window t(false, { QStringLiteral("alpha") });
        QVERIFY(t.open());
        QVERIFY(t.show(QStringLiteral("dictionary"), QStringLiteral("screen.dictionary")));
        const auto open = [&] {
            switch (layer) {
            case Layer::settingsPopover:
                t.root().nav()->setSettingsPopoverOpen(true);
                break;
            case Layer::entryEditor:
                t.root().presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
                break;
            case Layer::rebind:
                t.root().presentModal(ModalKind::rebind(RebindTarget::record()));
                break;
            case Layer::testMicrophone:
                t.root().presentModal(ModalKind::testMic());
                break;
            case Layer::deleteConfirmation:
                t.dictionary()->requestDelete(
                    QUuid::createUuidV5(QUuid(), QStringLiteral("alpha")).toString(QUuid::WithoutBraces));
                break;
            case Layer::transformEditor:
                t.screenModel<TransformsScreenModel>(QStringLiteral("screen.transforms"))->openCreate();
                break;
            case Layer::walkthrough:
                t.root().onboarding()->openFromSettings();
                break;
            }
        };
        const auto shown = [&] { return visibleOnScreen(t.f.item(name)); };
        if (layer == Layer::transformEditor)
            QVERIFY(t.show(QStringLiteral("transforms"), QStringLiteral("screen.transforms")));
        QVERIFY(t.tabTo(QStringLiteral("sidebar.theme")));
        open();
        QTRY_VERIFY(shown());
        QTRY_VERIFY(t.inside(name));
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), { reported });
        QVERIFY2(missing.isEmpty(), qPrintable(missing.left(3000)));
        for (int i = 0; i < 12; ++i) {
            tabOnce(t.input, t.w, i % 3 == 2);
            QVERIFY2(t.inside(name), qPrintable(t.focused()));
        }
        // The pointer over a sidebar row behind it: no hover fill.
        QQuickItem* behind = t.f.item(QStringLiteral("sidebar.route.ask"));
        const QColor idle = behind->property("color").value<QColor>();
        const QPoint over = behind->mapToGlobal(QPointF(behind->width() / 2, behind->height() / 2)).toPoint();
        QVERIFY(takenIn(t.w, QEvent::MouseMove, 1, [&] { t.input.move(over + QPoint(0, 40)); }));
        QVERIFY(takenIn(t.w, QEvent::MouseMove, 1, [&] { t.input.move(over); }));
        QCOMPARE(behind->property("color").value<QColor>(), idle);
        // Escape closes it (the shortcut capture: the first clears the draft), and the
        // focus is back where it was.
        for (int i = 0; i < escapes; ++i) {
            QVERIFY(shown());
            QVERIFY(keysIn(t.input, t.w, { XK_Escape }));
        }
        QTRY_VERIFY(!shown());
        QTRY_COMPARE(t.focused(), QStringLiteral("sidebar.theme"));
        QVERIFY(t.w->activeFocusItem()->property("visible").toBool());
        // Open again: a click behind it reaches nothing there (a backdrop's click closes).
        open();
        QTRY_VERIFY(shown());
        QVERIFY(clickIn(t.input, t.w, over));
        QCOMPARE(t.root().nav()->routeName(),
            layer == Layer::transformEditor ? QStringLiteral("transforms") : QStringLiteral("dictionary"));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_WindowKeyboard, runOnOwnDesktop<tst_WindowKeyboard>)

} // namespace WindowKeyboardTests

#include "tst_WindowKeyboard.moc"
