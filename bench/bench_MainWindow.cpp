// The main window on the software renderer: from asking for the window to its first
// ready frame, and from a route change to the frame that shows the new screen.
// Run inside scripts/testenv (it needs a display); goals 300 ms and 33 ms.

#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Main/MainWindowFactory.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"
#include "support/AuthServiceHarness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

// Refers to the plugin by name so that a static build links it in; without the reference the
// linker could drop it and the QML engine would not find its types.
Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;

namespace {

// Takes a copy, so the caller's samples keep their order. The list must not be empty. With the 11
// first frames it picks index 5, the true middle; with the 66 switches (6 routes in 11 runs) it
// picks index 33, the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Waits for the window's next swapped frame; the milliseconds since `clock` started.
double untilNextFrame(QQuickWindow* window, const QElapsedTimer& clock)
{
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    // The wait runs the event loop, which is what lets the window render. On a timeout the elapsed
    // time is still returned, so a missed frame shows up as a worst case of 5000 ms or more.
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame within 5 s\n");
    // The lambda refers to the local `swapped`, so the connection must be gone before this
    // function returns.
    QObject::disconnect(connection);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt takes this setting only before the first Quick window is created.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    test::AuthServiceHarness auth;
    auth.backend.route("GET", QStringLiteral("/auth/v1/user"),
        test::ScriptedReply::json(200, QByteArray("{\"id\":\"u-1\",\"email\":\"a@example.com\"}")));
    auth.saveSession(auth.jwt(3600), QStringLiteral("refresh"), SessionGrant::password,
        AuthUser { QStringLiteral("u-1"), QStringLiteral("a@example.com"), {}, {}, {}, {}, {} });
    auth.make();
    auto defaults = UserDefaults::makeTemporary();
    defaults->setValue(QStringLiteral("onboarding.completed"), true);
    ThemeService theme(*defaults, [](ThemeService::Mode) {});
    Tokens::setThemeService(&theme);

    std::vector<double> firstFrames;
    std::vector<double> switches;
    const QStringList routes { QStringLiteral("ask"), QStringLiteral("transforms"), QStringLiteral("dictionary"),
        QStringLiteral("stats"), QStringLiteral("history"), QStringLiteral("home") };
    for (int run = 0; run < 11; ++run) {
        QElapsedTimer clock;
        // Started before the services are filled in, so building the window and showing it both
        // count.
        clock.start();
        Services services;
        services.auth = auth.service.get();
        services.theme = &theme;
        services.defaults = defaults.get();
        std::unique_ptr<QQuickWindow> window = MainWindowFactory::create(std::move(services));
        if (!window) {
            std::fprintf(stderr, "the window could not be built\n");
            return 1;
        }
        window->show();
        firstFrames.push_back(untilNextFrame(window.get(), clock));

        NavigationModel* nav = MainWindowFactory::root(window.get())->nav();
        for (const QString& route : routes) {
            // Lets frames still due from the previous step pass first, so that they are less
            // likely to be taken for the new route's frame.
            QTest::qWait(20);
            clock.restart();
            nav->selectNamed(route);
            // Asks for a frame even if the route change left nothing to redraw; otherwise the wait
            // could run to its timeout.
            window->update();
            switches.push_back(untilNextFrame(window.get(), clock));
        }
        // The old window goes before the next clock starts, so its teardown is not timed.
        window.reset();
        QCoreApplication::processEvents();
    }
    std::printf("first ready frame: median %.1f ms, worst %.1f ms (goal 300 ms)\n", median(firstFrames),
        *std::max_element(firstFrames.begin(), firstFrames.end()));
    std::printf("route switch to its frame: median %.1f ms, worst %.1f ms (goal 33 ms)\n", median(switches),
        *std::max_element(switches.begin(), switches.end()));
    // `theme` is a local of this function, so the pointer to it is withdrawn before it is
    // destroyed.
    Tokens::setThemeService(nullptr);
    return 0;
}
