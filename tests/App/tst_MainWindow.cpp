#include "Account/UsageService.h"
#include "App/QtWindowHost.h"
#include "Config/UserDefaults.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/XcbHandles.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Shell/ThemeService.h"
#include "Stores/PendingTranscriptions.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Theme/Tokens.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeFilePicker.h"
#include "support/FakeWorkspace.h"
#include "support/MainWindowFixture.h"
#include "support/ManualContinuousTimer.h"
#include "support/PrivateXServer.h"
#include "support/QuorvikPluginImport.h"
#include "support/RawHttpClient.h"
#include "support/Screenshots.h"
#include "support/StandInProgram.h"
#include "support/TestEntry.h"
#include "support/WindowTestSteps.h"
#include "support/XTestInput.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace MainWindowTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;

// The title the X server holds for a window, as taskbars and window switchers read it.
QString titleOnTheServer(WId window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QString title;
    if (!xcb_connection_has_error(c)) {
        const auto atom = [c](const char* name) { return internAtom(c, name); };
        const xcb_atom_t netWmName = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window), netWmName, utf8, 0, 256), nullptr);
        if (reply) {
            title = QString::fromUtf8(
                static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
            std::free(reply);
        }
    }
    xcb_disconnect(c);
    return title;
}

class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    void mapsAtItsSizeAndStopsAtItsMinimum()
    {
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("main"));
        // The product's name, as the taskbar and the window switcher show it.
        QCOMPARE(w->title(), QStringLiteral("Quorvik"));
        QTRY_COMPARE(titleOnTheServer(w->winId()), QStringLiteral("Quorvik"));
        QTRY_COMPARE(w->size(), QSize(1180, 760));
        QVERIFY(f.item(QStringLiteral("ready")));

        // Shrinking by the bottom-right corner, as a user would: the window manager
        // stops at the minimum. The corner is taken where the server has the window.
        XTestInput input;
        w->requestActivate();
        QTRY_VERIFY(w->isActive());
        QTRY_VERIFY(placedAsQtBelieves(w));
        const QPoint corner = w->geometry().bottomRight() - QPoint(2, 2);
        input.drag(corner, corner - QPoint(600, 400));
        QTRY_COMPARE(w->size(), QSize(980, 640));

        // F11 fills the screen and again restores it, once the window manager has ended
        // the resize and let go of the keyboard.
        QTRY_VERIFY(input.keyboardFree());
        QVERIFY(keysIn(input, w, { XK_F11 }));
        QTRY_COMPARE(w->visibility(), QWindow::FullScreen);
        QTRY_COMPARE_WITH_TIMEOUT(w->size(), w->screen()->size(), 10000);
        QVERIFY(keysIn(input, w, { XK_F11 }));
        QTRY_COMPARE(w->visibility(), QWindow::Windowed);
    }

    void requestsOnAClosedWindow()
    {
        MainWindowFixture f;
        // The tray's Settings…: open, then the request on the same turn.
        QVERIFY(!f.window());
        QuorvikAppDelegate::openMainWindow();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(QuorvikAppDelegate::openMainWindowGeneral));
        QVERIFY(f.root());
        QVERIFY(f.root()->nav()->settingsPopoverOpen());
        QCOMPARE(f.root()->nav()->settingsPopoverTab(), Route::general);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.popover"))));

        // Closing destroys the root; the next open starts afresh.
        QPointer<MainWindowRoot> first = f.root();
        f.window()->close();
        QTRY_VERIFY(!first);
        QVERIFY(!f.window());

        QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
        QVERIFY(f.root());
        QCOMPARE(f.host->mainWindowsCreated(), 2);
        QTRY_COMPARE(f.root()->nav()->route(), Route::stats);
        QVERIFY(!f.root()->nav()->settingsPopoverOpen());
        QTRY_VERIFY(f.item(QStringLiteral("screen.stats")));

        QuorvikAppDelegate::openSignIn();
        QTRY_VERIFY(f.root()->nav()->settingsPopoverOpen());
        QCOMPARE(f.root()->nav()->route(), Route::home);
        QCOMPARE(f.root()->nav()->settingsPopoverTab(), Route::account);
    }

    // Two banners in a row: each card carries its own title and message, the one
    // leaving and the one coming in, never an empty or a half-changed one.
    void everyBannerCarriesItsTexts()
    {
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        MainWindowRoot& root = *f.root();
        const auto cards = [w] {
            QStringList out;
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName() == QLatin1String("app.notification"))
                    out << item->property("title").toString() + u'|' + item->property("message").toString();
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(w->contentItem());
            return out;
        };
        root.banner()->show(AppNotification(QStringLiteral("Account deletion isn't available yet"),
            QStringLiteral("Write to us and we delete it by hand."), AppNotification::Style::information));
        QTRY_COMPARE(cards(),
            QStringList {
                QStringLiteral("Account deletion isn't available yet|Write to us and we delete it by hand.") });
        root.banner()->show(AppNotification(QStringLiteral("Copied"), std::nullopt, AppNotification::Style::success));
        QTRY_VERIFY(cards().contains(QStringLiteral("Copied|")));
        for (const QString& card : cards())
            QVERIFY2(card == QStringLiteral("Copied|")
                    || card
                        == QStringLiteral("Account deletion isn't available yet|Write to us and we delete it by hand."),
                qPrintable(card));
        QTRY_COMPARE(cards(), QStringList { QStringLiteral("Copied|") });
    }

    void placeholderStateAndShortcuts()
    {
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        w->requestActivate();
        QTRY_VERIFY(w->isActive());
        MainWindowRoot& root = *f.root();
        NavigationModel& nav = *root.nav();
        XTestInput input;
        // Without its services the voice-engine route keeps the placeholder.
        nav.select(Route::voiceEngine);
        QTRY_VERIFY(f.item(QStringLiteral("placeholder.note")));

        // Typed text survives the popover, not a route change.
        QVERIFY(f.click(input, QStringLiteral("placeholder.note")));
        QTRY_VERIFY(f.item(QStringLiteral("placeholder.note"))->hasActiveFocus());
        input.keys({ XK_h });
        input.keys({ XK_i });
        QTRY_COMPARE(f.item(QStringLiteral("placeholder.note"))->property("text").toString(), QStringLiteral("hi"));
        QPointer<QQuickItem> note = f.item(QStringLiteral("placeholder.note"));

        // Ctrl+Down in the field moves the caret, not the route.
        f.item(QStringLiteral("placeholder.note"))->setProperty("cursorPosition", 0);
        input.keys({ XK_Control_L, XK_Down });
        QTRY_COMPARE(note->property("cursorPosition").toInt(), 2);
        QCOMPARE(nav.route(), Route::voiceEngine);

        input.keys({ XK_Control_L, XK_comma });
        QTRY_VERIFY(nav.settingsPopoverOpen());
        QCOMPARE(nav.settingsPopoverTab(), Route::general);
        // Ctrl+B and the sidebar steps do nothing under the popover. The toggle is
        // handled a turn after the key, so the test waits for that turn; a click sent
        // sooner could close the popover first and let the toggle through.
        QSignalSpy requests(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
        input.keys({ XK_Control_L, XK_b });
        QTRY_VERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const QList<QVariant>& request) {
            return request.at(0).toString() == QLatin1String(MainWindowRoot::toggleSidebarNotification);
        }));
        QVERIFY(!nav.sidebarCollapsed());
        // The popover takes clicks once it shows: until its fade's first frame it is
        // not there for the pointer, as it is not for the eye.
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.popover"))));
        QVERIFY(f.click(input, QStringLiteral("settings.close")));
        QTRY_VERIFY(!nav.settingsPopoverOpen());
        QVERIFY(!nav.sidebarCollapsed());
        QVERIFY(note);
        QCOMPARE(note->property("text").toString(), QStringLiteral("hi"));

        // Closing the popover gave the keyboard back to the note, so Ctrl+Down still
        // moves its caret. Outside a text field it steps through the routes: a click on
        // Transforms takes the note's screen away, then Ctrl+Down steps to Dictionary.
        QVERIFY(note->hasActiveFocus());
        QVERIFY(f.click(input, QStringLiteral("sidebar.route.transforms")));
        QTRY_COMPARE(nav.route(), Route::transforms);
        QTRY_VERIFY(!note);
        QVERIFY(keysIn(input, w, { XK_Control_L, XK_Down }));
        QTRY_COMPARE(nav.route(), Route::dictionary);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("screen.dictionary"))));

        input.keys({ XK_Control_L, XK_b });
        QTRY_VERIFY(nav.sidebarCollapsed());
        QTRY_COMPARE(f.item(QStringLiteral("sidebar"))->width(), 0.0);
        QVERIFY(f.click(input, QStringLiteral("titlebar.sidebarToggle")));
        QTRY_VERIFY(!nav.sidebarCollapsed());
    }

    // Closing the popover gives the keyboard back to the field that had it, by Escape as
    // by the close button: typing goes on there.
    void closingThePopoverGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }
    void closingThePopoverGivesTheKeyboardBack()
    {
        QFETCH(bool, byEscape);
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        w->requestActivate();
        QTRY_VERIFY(w->isActive());
        NavigationModel& nav = *f.root()->nav();
        XTestInput input;
        nav.select(Route::voiceEngine);
        QVERIFY(f.click(input, QStringLiteral("placeholder.note")));
        QQuickItem* note = f.item(QStringLiteral("placeholder.note"));
        QTRY_VERIFY(note->hasActiveFocus());
        QVERIFY(keysIn(input, w, { XK_h }));
        QVERIFY(keysIn(input, w, { XK_Control_L, XK_comma }));
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.popover"))));
        QVERIFY(!note->hasActiveFocus());
        if (byEscape)
            QVERIFY(keysIn(input, w, { XK_Escape }));
        else
            QVERIFY(f.click(input, QStringLiteral("settings.close")));
        QTRY_VERIFY(!nav.settingsPopoverOpen());
        QTRY_VERIFY(note->hasActiveFocus());
        QVERIFY(keysIn(input, w, { XK_i }));
        QTRY_COMPARE(note->property("text").toString(), QStringLiteral("hi"));
    }

    void sidebarTitlebarAndAccessibility()
    {
        MainWindowFixture f;
        f.admitted = QStringLiteral("someone-else@example.com");
        // Two captures waiting in the queue.
        for (int i = 0; i < 2; ++i) {
            auto save = f.pending->save(QByteArray("RIFF"), TranscriptionAudioFormat::wav, 1000, std::nullopt,
                DictationProcessingPolicy {}, std::nullopt);
            QVERIFY(QCoro::waitFor(save).has_value());
        }
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QTRY_COMPARE(f.item(QStringLiteral("sidebar.footer.queue"))->property("text").toString(), QStringLiteral("2"));
        QCOMPARE(f.item(QStringLiteral("sidebar.footer.build"))->property("text").toString(), QStringLiteral("0.9.1"));
        QCOMPARE(f.item(QStringLiteral("sidebar.footer.uptime"))->property("text").toString(), QStringLiteral("0m"));
        QVERIFY(!f.item(QStringLiteral("sidebar.route.logs")));

        // Only an admitted address adds Logs.
        f.admitted = QStringLiteral("admin@example.com");
        f.auth.backend.route("GET", QStringLiteral("/auth/v1/user"),
            ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"admin@example.com\"}")));
        auto refresh = f.auth.service->refreshCurrentUser();
        QTRY_VERIFY_WITH_TIMEOUT(f.item(QStringLiteral("sidebar.route.logs")), 10000);
        QCOMPARE(f.item(QStringLiteral("sidebar.pill.logs"))->property("text").toString(), QStringLiteral("live"));

        // The status pill follows the pipeline.
        QQuickItem* status = f.item(QStringLiteral("recording.status"));
        QCOMPARE(status->property("text").toString(), QStringLiteral("idle"));
        f.pipeline.setState(PipelineStateSource::State::recording);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Recording…"));
        f.pipeline.setState(PipelineStateSource::State::processing);
        QCOMPARE(status->property("text").toString(), QStringLiteral("Transcribing…"));

        // The rows are buttons with their labels for assistive technology.
        QQuickItem* row = f.item(QStringLiteral("sidebar.route.voiceEngine"));
        QVERIFY(row);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
        QVERIFY(a11y);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Voice Engine"));
    }

    // The rows' labels reach assistive technology over the real AT-SPI bus, as another
    // program reads it.
    void sidebarRowsReachTheAtSpiBus()
    {
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QTRY_VERIFY(f.item(QStringLiteral("sidebar.route.voiceEngine")));
        QStringList expected;
        for (const QString& route : { QStringLiteral("home"), QStringLiteral("voiceEngine") }) {
            QAccessibleInterface* row
                = QAccessible::queryAccessibleInterface(f.item(QStringLiteral("sidebar.route.") + route));
            QVERIFY(row);
            expected << QStringLiteral("page tab\t") + row->text(QAccessible::Name);
        }
        QCOMPARE(expected.last(), QStringLiteral("page tab\tVoice Engine"));

        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE), expected);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void theSignInGateSignsInThroughTheBrowser()
    {
        qputenv("QUORVIK_OAUTH_CLIENT_ID", "client-1");
        MainWindowFixture f(false);
        f.auth.backend.route("POST", QStringLiteral("/auth/v1/oauth/token"),
            ScriptedReply::json(200,
                QByteArray("{\"access_token\":\"oa-access\",\"refresh_token\":\"oa-refresh\","
                           "\"token_type\":\"bearer\",\"expires_in\":3600}")));
        // Port 0: the listener takes a free port, which the page's redirect names; and a
        // browser that comes back there with a code.
        FakeWorkspace browser;
        std::vector<std::unique_ptr<RawHttpClient>> visits;
        browser.onOpen = [&](const QUrl& url) {
            const QUrlQuery query(url);
            const QByteArray state = query.queryItemValue(QStringLiteral("state")).toUtf8();
            const int port = QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
            visits.push_back(std::make_unique<RawHttpClient>());
            if (port > 0 && visits.back()->connectTo(quint16(port)))
                visits.back()->send(
                    "GET /oauth/callback?code=c&state=" + state + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        };
        f.auth.service->setBrowserSignIn({ &browser, 0, [] { return std::make_unique<ManualContinuousTimer>(); } });
        f.defaults->setValue(QStringLiteral("onboarding.completed"), true);

        QQuickWindow* w = f.open();
        QVERIFY(w);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("auth.signIn.submit"))));
        QCOMPARE(f.item(QStringLiteral("auth.gate.footer.plan"))->property("text").toString(),
            QStringLiteral("Free plan: ") + QLocale().toString(2000)
                + QStringLiteral(" words a month — no card required."));
        XTestInput input;
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.submit")));
        QTRY_VERIFY_WITH_TIMEOUT(f.item(QStringLiteral("ready")), 20000);
        QCOMPARE(browser.opened.size(), 1);
        QVERIFY(f.auth.service->isSignedIn());
        QVERIFY(!f.root()->signIn());
    }

    void theSignInGateWaitsFailsAndShowsAKeyringProblem()
    {
        qputenv("QUORVIK_OAUTH_CLIENT_ID", "client-1");
        MainWindowFixture f(false);
        FakeWorkspace browser; // a browser the user never finishes in
        f.auth.service->setBrowserSignIn({ &browser, 0, [] { return std::make_unique<ManualContinuousTimer>(); } });
        QQuickWindow* w = f.open();
        QVERIFY(w);
        auto keep = [&](const QString& name) {
            QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("gate-sign-in-") + name));
        };
        QQuickItem* submit = f.item(QStringLiteral("auth.signIn.submit"));
        QTRY_VERIFY(visibleOnScreen(submit));
        QCOMPARE(submit->property("title").toString(), QStringLiteral("Continue in browser"));

        // The button's own clicks are counted, so the second one is known to have been
        // handled (and refused) before the attempt is cancelled; the X server may hand
        // it over late.
        QSignalSpy clicks(submit, SIGNAL(clicked()));
        XTestInput input;
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.submit")));
        QTRY_COMPARE(submit->property("title").toString(), QStringLiteral("Waiting for browser…"));
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.submit")));
        QTRY_COMPARE(clicks.count(), 2);
        QTRY_COMPARE(browser.opened.size(), 1);
        keep(QStringLiteral("waiting"));
        QCOMPARE(browser.opened.size(), 1);

        f.auth.service->cancelBrowserSignIn();
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("auth.signIn.error"))));
        QVERIFY(!f.item(QStringLiteral("auth.signIn.error"))->property("message").toString().isEmpty());
        QCOMPARE(submit->property("title").toString(), QStringLiteral("Continue in browser"));
        keep(QStringLiteral("failed"));

        // The saved login cannot be read; Try Again once the keyring is unlocked.
        f.auth.keychain.readFailures.insert(QStringLiteral("auth_session_v2"), -25293);
        f.auth.service->retryLoadingSavedSession();
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("auth.signIn.retryKeychain"))));
        keep(QStringLiteral("keyring"));
        f.auth.keychain.readFailures.clear();
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.retryKeychain")));
        QTRY_VERIFY(!visibleOnScreen(f.item(QStringLiteral("auth.signIn.retryKeychain"))));
        QCOMPARE(f.root()->phase(), MainWindowRoot::Phase::signIn);
    }

    // No program opens the sign-in page (xdg-open finds no handler): the card says the
    // browser could not be opened at once, instead of waiting, and offers the page's
    // address to copy. The attempt still waits for that page: opened by hand, it signs
    // in.
    void theSignInGateWithoutABrowser_data() { themes(); }
    void theSignInGateWithoutABrowser()
    {
        QFETCH(bool, dark);
        qputenv("QUORVIK_OAUTH_CLIENT_ID", "client-1");
        StandInPrograms programs { true };
        programs.add(QStringLiteral("xdg-open"), QStringLiteral("exit 3"));
        DesktopWorkspace desktop;
        MainWindowFixture f(false);
        f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        f.auth.service->setBrowserSignIn({ &desktop, 0, [] { return std::make_unique<ManualContinuousTimer>(); } });
        f.auth.backend.route("POST", QStringLiteral("/auth/v1/oauth/token"),
            ScriptedReply::json(200,
                QByteArray("{\"access_token\":\"oa-access\",\"refresh_token\":\"oa-refresh\","
                           "\"token_type\":\"bearer\",\"expires_in\":3600}")));
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QQuickItem* submit = f.item(QStringLiteral("auth.signIn.submit"));
        QTRY_VERIFY(visibleOnScreen(submit));
        QVERIFY(!visibleOnScreen(f.item(QStringLiteral("auth.signIn.page"))));

        XTestInput input;
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.submit")));
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("auth.signIn.copyPage"))));
        QTRY_COMPARE(programs.record().size(), 1);
        const QUrl page(programs.record().first().mid(QStringLiteral("xdg-open ").size()));
        QCOMPARE(f.item(QStringLiteral("auth.signIn.error"))->property("message").toString(),
            QStringLiteral("Could not open your browser. Please try again."));
        QVERIFY(visibleOnScreen(f.item(QStringLiteral("auth.signIn.error"))));
        QCOMPARE(submit->property("title").toString(), QStringLiteral("Continue in browser"));
        QCOMPARE(f.item(QStringLiteral("auth.signIn.pageAddress"))->property("text").toString(),
            page.toString(QUrl::FullyEncoded));

        // The card grew: the click goes where the button is once the new layout has settled.
        QQuickItem* copy = f.item(QStringLiteral("auth.signIn.copyPage"));
        QVERIFY(f.click(input, QStringLiteral("auth.signIn.copyPage")));
        QTRY_COMPARE(f.pasteboard.text(), std::optional<QString>(page.toString(QUrl::FullyEncoded)));
        QTRY_COMPARE(copy->property("title").toString(), QStringLiteral("Copied"));
        QVERIFY(
            keepScreenshot(w->grabWindow(), QStringLiteral("gate-sign-in-no-browser-") + (dark ? "dark" : "light")));
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            { QStringLiteral("label\tCould not open your browser. Please try again."),
                QStringLiteral("label\tOpen this address in your browser to sign in:"),
                QStringLiteral("label\t") + page.toString(QUrl::FullyEncoded), QStringLiteral("push button\tCopied") });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        // The user opens the copied address in a browser by hand.
        const QUrlQuery query(page);
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        RawHttpClient browser;
        QVERIFY(browser.connectTo(quint16(redirect.port(0))));
        browser.send("GET /oauth/callback?code=c&state=" + query.queryItemValue(QStringLiteral("state")).toUtf8()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(f.auth.service->isSignedIn(), 20000);
        QTRY_VERIFY(!f.root()->signIn());
    }

    // The Account page as a full page: the profile with its usage card, a refused save
    // shown as plain text over the typed name, the picker, and "Change" taking no click
    // while a preset change waits for its (slow) reply.
    void theAccountPageSignedIn()
    {
        MainWindowFixture f;
        const QByteArray period = "{\"transcriptions\":3,\"words\":850,\"seconds\":30,\"estimated_cost_usd\":0.1}";
        f.auth.backend.route("GET", QStringLiteral("/functions/v1/usage"),
            ScriptedReply::json(200, "{\"month\":" + period + ",\"all_time\":" + period + "}"));
        const QString userPath = QStringLiteral("/auth/v1/user");
        f.auth.backend.enqueue(
            "PUT", userPath, ScriptedReply::text(500, "<html><b>Bad gateway</b></html>", "text/html"));
        // The preset change's reply waits until the test has seen "Change" refuse a click.
        f.auth.backend.route("PUT", userPath, ScriptedReply::held());
        const ScriptedReply presetSaved = ScriptedReply::json(200,
            QByteArray("{\"id\":\"u-1\",\"email\":\"a@example.com\",\"user_metadata\":{\"avatar_preset\":\"sky\"}}"));
        QQuickWindow* w = f.open();
        QVERIFY(w);
        auto keep
            = [&](const QString& name) { QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("account-") + name)); };
        f.root()->nav()->select(Route::account);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.account.firstName"))));
        QCOMPARE(f.item(QStringLiteral("settings.account.headerMeta"))->property("text").toString(),
            QStringLiteral("a@example.com"));
        QTRY_COMPARE(
            f.item(QStringLiteral("settings.account.usage.month"))->property("text").toString(), QStringLiteral("850"));
        QCOMPARE(f.item(QStringLiteral("settings.account.usage.caption"))->property("text").toString(),
            QStringLiteral("of ") + QLocale().toString(2000) + QStringLiteral(" words this month"));
        // No preset and no picture: the initials, not a drawn preset.
        QQuickItem* avatar = f.item(QStringLiteral("settings.account.avatar"));
        QVERIFY(findItem(avatar, QStringLiteral("avatar.initials"))->isVisible());
        QVERIFY(!findItem(avatar, QStringLiteral("avatar.preset"))->isVisible());
        keep(QStringLiteral("signed-in"));

        // Typed, then saved with Ctrl+S: the server's HTML is shown as text.
        XTestInput input;
        QQuickItem* first = f.item(QStringLiteral("settings.account.firstName"));
        QVERIFY(f.click(input, QStringLiteral("settings.account.firstName")));
        QTRY_VERIFY(first->hasActiveFocus());
        input.keys({ XK_Shift_L, XK_a });
        input.keys({ XK_d });
        input.keys({ XK_a });
        QTRY_COMPARE(first->property("text").toString(), QStringLiteral("Ada"));
        QTRY_VERIFY(f.root()->commands()->saveItemEnabled());
        QCOMPARE(f.root()->commands()->saveItemTitle(), QStringLiteral("Save Profile"));
        input.keys({ XK_Control_L, XK_s });
        QQuickItem* error = f.item(QStringLiteral("settings.account.error"));
        QTRY_VERIFY(visibleOnScreen(error));
        QCOMPARE(
            error->property("text").toString(), QStringLiteral("Server error 500: <html><b>Bad gateway</b></html>"));
        QCOMPARE(error->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(first->property("text").toString(), QStringLiteral("Ada"));
        keep(QStringLiteral("save-failed"));

        // The picker, then a preset whose reply is slow: "Change" opens nothing meanwhile.
        QVERIFY(f.click(input, QStringLiteral("settings.account.changeAvatar")));
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
        // Each preset draws its own cut: the bob's hair falls behind the face, the bun sits on top.
        const auto drawn = [&](const QString& preset, const QString& part) {
            QQuickItem* choice = f.item(QStringLiteral("settings.account.preset.") + preset);
            return findItem(choice, QStringLiteral("avatar.preset"))->isVisible()
                && findItem(choice, part)->isVisible();
        };
        QVERIFY(drawn(QStringLiteral("mint"), QStringLiteral("avatar.hairBehind")));
        QVERIFY(!drawn(QStringLiteral("mint"), QStringLiteral("avatar.bun")));
        QVERIFY(drawn(QStringLiteral("rose"), QStringLiteral("avatar.bun")));
        QVERIFY(!drawn(QStringLiteral("rose"), QStringLiteral("avatar.hairBehind")));
        keep(QStringLiteral("picker"));
        QVERIFY(f.click(input, QStringLiteral("settings.account.preset.sky")));
        QQuickItem* change = f.item(QStringLiteral("settings.account.changeAvatar"));
        QTRY_COMPARE(change->property("title").toString(), QStringLiteral("Updating…"));
        QTRY_VERIFY(!visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
        QVERIFY(f.click(input, QStringLiteral("settings.account.changeAvatar")));
        // Processed after that click: by the time the banner shows, the click was refused.
        QVERIFY(f.click(input, QStringLiteral("settings.account.deleteAccount")));
        QTRY_VERIFY(f.root()->banner()->title() == QStringLiteral("Account deletion isn't available yet"));
        QCOMPARE(change->property("title").toString(), QStringLiteral("Updating…"));
        QVERIFY(!visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
        QTRY_COMPARE(f.auth.backend.heldCount(), 1);
        QVERIFY(f.auth.backend.answerHeld(presetSaved));
        QTRY_COMPARE(change->property("title").toString(), QStringLiteral("Change"));
        QCOMPARE(f.auth.service->user()->avatarPreset.value_or(QString()), QStringLiteral("sky"));
        QCOMPARE(first->property("text").toString(), QStringLiteral("Ada")); // still being edited

        // A click outside closes the picker; "Change" opens it again.
        QVERIFY(f.click(input, QStringLiteral("settings.account.changeAvatar")));
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
        QVERIFY(f.click(input, QStringLiteral("settings.account.headerMeta")));
        QTRY_VERIFY(!visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
        QVERIFY(f.click(input, QStringLiteral("settings.account.changeAvatar")));
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.account.preset.sky"))));
    }

    // Tokens held but no profile known: the page's sign-in card, in the popover too.
    void theAccountPageSignedOut()
    {
        MainWindowFixture f(true, true, false);
        f.auth.backend.route("GET", QStringLiteral("/auth/v1/user"), ScriptedReply::empty(503));
        QQuickWindow* w = f.open();
        QVERIFY(w);
        f.root()->nav()->select(Route::account);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("settings.account.signInButton"))));
        QCOMPARE(f.item(QStringLiteral("settings.account.headerMeta"))->property("text").toString(),
            QStringLiteral("signed out"));
        QVERIFY(!visibleOnScreen(f.item(QStringLiteral("settings.account.firstName"))));
        QVERIFY(!f.root()->commands()->saveItemEnabled());
        QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("account-signed-out")));
        f.root()->account()->openAccountSettings();
        QTRY_VERIFY(f.item(QStringLiteral("settings.page"))->property("item").value<QObject*>());
        QTRY_COMPARE(f.item(QStringLiteral("settings.popover"))->opacity(), 1.0);
        QVERIFY(keepScreenshot(w->grabWindow(), QStringLiteral("account-signed-out-popover")));
    }

    void skippingTheOnboardingGateShowsTheReadyWindowWithItsReminder()
    {
        MainWindowFixture f(true, false);
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QTRY_VERIFY(f.item(QStringLiteral("gate.onboarding")));
        // Requests under a gate are lost.
        QuorvikAppDelegate::openRoute(QStringLiteral("stats"));
        // The gate and the ready layout cross-fade: when the phase changes both are
        // there, the new one still transparent, and the gate then fades out and goes.
        QQuickItem* gateFace = f.item(QStringLiteral("phase.onboarding"));
        QQuickItem* readyFace = f.item(QStringLiteral("phase.ready"));
        QVERIFY(gateFace && readyFace);
        QCOMPARE(gateFace->opacity(), 1.0);
        bool bothAtTheChange = false;
        connect(f.root(), &MainWindowRoot::phaseChanged, this, [&] {
            bothAtTheChange = f.item(QStringLiteral("gate.onboarding")) && f.item(QStringLiteral("ready"))
                && gateFace->opacity() == 1.0 && readyFace->opacity() == 0.0;
        });
        QList<qreal> gateOpacity;
        connect(gateFace, &QQuickItem::opacityChanged, this, [&] { gateOpacity << gateFace->opacity(); });
        XTestInput input;
        QVERIFY(f.click(input, QStringLiteral("onboarding.skip")));
        QTRY_VERIFY(f.item(QStringLiteral("ready")));
        QVERIFY(bothAtTheChange);
        QTRY_VERIFY(!f.item(QStringLiteral("gate.onboarding")));
        QCOMPARE(gateOpacity.value(gateOpacity.size() - 1, -1), 0.0);
        // Only ever falling.
        QVERIFY(std::adjacent_find(gateOpacity.begin(), gateOpacity.end(), [](qreal a, qreal b) { return b >= a; })
            == gateOpacity.end());
        QTRY_COMPARE(readyFace->opacity(), 1.0);
        QCOMPARE(f.root()->nav()->route(), Route::home);
        QCOMPARE(f.defaults->value(QStringLiteral("onboarding.skipped")).toBool(), true);
        QTRY_VERIFY(visibleOnScreen(f.item(QStringLiteral("titlebar.finishSetup"))));
        QVERIFY(f.click(input, QStringLiteral("titlebar.finishSetup")));
        QTRY_VERIFY(f.root()->nav()->settingsPopoverOpen());
        QCOMPARE(f.root()->nav()->settingsPopoverTab(), Route::onboarding);
    }

    // The ready window draws with the theme's tokens in both modes.
    void drawsWithTheTokens_data() { themes(); }

    void drawsWithTheTokens()
    {
        QFETCH(bool, dark);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto keep = [&](const QImage& image, const QString& name) {
            QVERIFY(keepScreenshot(image, name + QStringLiteral("-") + mode));
        };
        {
            MainWindowFixture signedOut(false);
            signedOut.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
            QQuickWindow* w = signedOut.open();
            QVERIFY(w);
            QTRY_VERIFY(signedOut.item(QStringLiteral("gate.signIn")));
            const QImage gate = w->grabWindow();
            QCOMPARE(gate.pixelColor(600, 600), Tokens::resolve(Tokens::Color::paper, signedOut.theme->mode()));
            QCOMPARE(
                signedOut.item(QStringLiteral("gate.version"))->property("text").toString(), QStringLiteral("0.9.1"));
            keep(gate, QStringLiteral("gate-sign-in"));
        }
        {
            MainWindowFixture onboarding(true, false);
            onboarding.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
            QQuickWindow* w = onboarding.open();
            QVERIFY(w);
            QTRY_VERIFY(onboarding.item(QStringLiteral("gate.onboarding")));
            keep(w->grabWindow(), QStringLiteral("gate-onboarding"));
        }
        MainWindowFixture f;
        f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        QQuickWindow* w = f.open();
        QVERIFY(w);
        QTRY_COMPARE(w->size(), QSize(1180, 760));
        const ThemeService::Mode m = f.theme->mode();
        QImage ready = w->grabWindow();
        // The sidebar's empty stretch, the routed screen's and the title bar's, whose
        // translucent colour lies over the paper.
        QCOMPARE(ready.pixelColor(200, 500), Tokens::resolve(Tokens::Color::paper2, m));
        QCOMPARE(ready.pixelColor(900, 700), Tokens::resolve(Tokens::Color::paper, m));
        const auto blend = [](const QColor& top, const QColor& under) {
            const double a = top.alphaF();
            return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a),
                top.greenF() * a + under.greenF() * (1 - a), top.blueF() * a + under.blueF() * (1 - a));
        };
        const auto near = [](const QColor& shown, const QColor& expected) {
            return std::abs(shown.red() - expected.red()) <= 2 && std::abs(shown.green() - expected.green()) <= 2
                && std::abs(shown.blue() - expected.blue()) <= 2;
        };
        QVERIFY(near(ready.pixelColor(640, 25),
            blend(Tokens::resolve(Tokens::Color::titlebarBg, m), Tokens::resolve(Tokens::Color::paper, m))));
        // The active row's fill over the sidebar.
        const QPoint home = f.item(QStringLiteral("sidebar.route.home"))->mapToScene(QPointF(150, 14)).toPoint();
        QVERIFY(near(ready.pixelColor(home),
            blend(Tokens::resolve(Tokens::Color::accentSoft, m), Tokens::resolve(Tokens::Color::paper2, m))));
        keep(ready, QStringLiteral("ready"));

        MainWindowRoot& root = *f.root();
        root.nav()->toggleSidebar();
        QTRY_COMPARE(f.item(QStringLiteral("sidebar"))->width(), 0.0);
        QTRY_COMPARE(f.item(QStringLiteral("titlebar.sidebarToggle"))->opacity(), 1.0);
        keep(w->grabWindow(), QStringLiteral("ready-collapsed"));
        root.nav()->toggleSidebar();
        QTRY_COMPARE(f.item(QStringLiteral("sidebar"))->width(), 224.0);
        QTRY_COMPARE(f.item(QStringLiteral("titlebar.sidebarToggle"))->opacity(), 0.0);
        root.nav()->openSettings(NavigationModel::Route::general);
        QTRY_COMPARE(f.item(QStringLiteral("settings.popover"))->opacity(), 1.0);
        keep(w->grabWindow(), QStringLiteral("ready-popover"));
    }

    // A theme flip recolours the window's items in place, on every screen: none is
    // built anew (a Repeater's model or a Loader's component that reads a theme colour
    // would rebuild its items on each flip) and none goes.
    void aThemeFlipRebuildsNothing_data()
    {
        QTest::addColumn<QString>("route");
        for (const char* route : { "home", "stats", "transforms", "dictionary", "general", "shortcuts", "about" })
            QTest::newRow(route) << QString::fromLatin1(route);
    }
    void aThemeFlipRebuildsNothing()
    {
        QFETCH(QString, route);
        MainWindowFixture f;
        QQuickWindow* w = f.open();
        QVERIFY(w);
        f.root()->nav()->selectNamed(route);
        QCOMPARE(f.root()->nav()->routeName(), route);
        QQuickItem* screen = f.item(QStringLiteral("routed.screen"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->property("item").value<QQuickItem*>());
        const auto everyItem = [w] {
            QList<QQuickItem*> items;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                items.append(item);
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(w->contentItem());
            std::sort(items.begin(), items.end());
            return items;
        };
        // What the screen's own loading has already let go of goes first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QQuickItem*> before = everyItem();
        QList<QPointer<QQuickItem>> kept(before.begin(), before.end());
        for (const ThemeService::Mode mode : { ThemeService::Mode::dark, ThemeService::Mode::light }) {
            f.theme->setMode(mode);
            QCOMPARE(everyItem(), before);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(std::all_of(kept.begin(), kept.end(), [](const QPointer<QQuickItem>& item) { return !item.isNull(); }));
        // The window's own buttons, recoloured in place.
        QCOMPARE(f.item(QStringLiteral("window.close"))->property("color").value<QColor>(),
            Tokens::resolve(Tokens::Color::err, ThemeService::Mode::light));
        f.theme->setMode(ThemeService::Mode::dark);
        QCOMPARE(f.item(QStringLiteral("window.zoom"))->property("color").value<QColor>(),
            Tokens::resolve(Tokens::Color::ok, ThemeService::Mode::dark));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_MainWindow, runOnOwnDesktop<tst_MainWindow>)

} // namespace MainWindowTests

#include "tst_MainWindow.moc"
