// A theme flip on the software renderer, from the mode change to the swapped frame that
// shows the new colours, light to dark and back, 20 times each, with the program's own
// applier (the application palette too). First the main window of a signed-in account
// on four screens, each against the same window over empty items: a window of the main
// window's size, flags and background holding as many empty items as the screen has
// items, the floor any flip of that window costs on this machine (goal: at most 2x).
// Then 500 buttons against 500 empty items, the components' share. Screens and "buttons"
// named as arguments are flipped alone. Run inside scripts/testenv (it needs a
// display) on an otherwise idle machine.

#include "BenchClock.h"
#include "Shell/ThemeService.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"
#include "Views/Window/NavigationModel.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;
using Mode = ThemeService::Mode;

namespace {

// Waits for the window's next swapped frame; the milliseconds since `clock` started.
double untilNextFrame(QQuickWindow* window, const QElapsedTimer& clock)
{
    bool swapped = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame within 5 s\n");
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Flip {
    double toDark = 0;
    double toLight = 0;
    double worst = 0;
    double bindings = 0;
    double cpu = 0;
    double slower() const { return std::max(toDark, toLight); }
};

// `window`, shown and light, flipped to dark and back 20 times each.
Flip flipRepeatedly(ThemeService& theme, QQuickWindow& window)
{
    std::vector<double> toDark;
    std::vector<double> toLight;
    std::vector<double> bindings;
    std::vector<double> cpu;
    for (int round = 0; round < 20; ++round) {
        for (const Mode mode : { Mode::dark, Mode::light }) {
            QElapsedTimer clock;
            const double cpuStart = processSeconds();
            clock.start();
            theme.setMode(mode);
            // The bindings re-evaluate inside setMode; the rest is the frame.
            bindings.push_back(double(clock.nsecsElapsed()) / 1e6);
            (mode == Mode::dark ? toDark : toLight).push_back(untilNextFrame(&window, clock));
            cpu.push_back((processSeconds() - cpuStart) * 1e3);
            runFor(30);
        }
    }
    Flip flip;
    flip.toDark = percentile(toDark, 0.5);
    flip.toLight = percentile(toLight, 0.5);
    flip.worst
        = std::max(*std::max_element(toDark.begin(), toDark.end()), *std::max_element(toLight.begin(), toLight.end()));
    flip.bindings = percentile(bindings, 0.5);
    flip.cpu = percentile(cpu, 0.5);
    return flip;
}

int itemCount(const QQuickItem* item)
{
    int count = 1;
    for (const QQuickItem* child : item->childItems())
        count += itemCount(child);
    return count;
}

// A window of `size` and `flags` over the paper colour, holding `items` of `item`, built
// by `engine`; flipped as flipRepeatedly does.
std::optional<Flip> flipOver(ThemeService& theme, QSize size, Qt::WindowFlags flags, int items, const QByteArray& item)
{
    theme.setMode(Mode::light);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Window\nimport Quorvik\n"
                      "Window { color: Tokens.paper\n"
                      " Rectangle { anchors.fill: parent; color: Tokens.paper\n"
                      "  Flow { anchors.fill: parent; anchors.margins: 8; spacing: 4\n"
                      "   Repeater { model: "
            + QByteArray::number(items) + "\n" + item + " } } } }\n",
        QUrl(QStringLiteral("qrc:/bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return std::nullopt;
    }
    window->setFlags(flags);
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return std::nullopt;
    runFor(500);
    return flipRepeatedly(theme, *window);
}

const QByteArray emptyItem = "Item { required property int index; width: 24; height: 20 }";

} // namespace

int main(int argc, char* argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    // The main window, flipped as the program flips it: the tokens and the application
    // palette.
    test::MainWindowFixture f;
    f.theme = std::make_unique<ThemeService>(*f.defaults);
    Tokens::setThemeService(f.theme.get());
    f.theme->setMode(Mode::light);
    bool met = true;
    // What the command line names alone (for a profile): screens, and "buttons".
    QStringList named = app.arguments().mid(1);
    const bool withButtons = named.isEmpty() || named.removeAll(QStringLiteral("buttons")) > 0;
    const bool withWindow = app.arguments().size() == 1 || !named.isEmpty();
    const QStringList routes = !named.isEmpty() || !withWindow
        ? named
        : QStringList { QStringLiteral("home"), QStringLiteral("stats"), QStringLiteral("transforms"),
              QStringLiteral("general") };
    for (const QString& route : routes) {
        QQuickWindow* window = f.open();
        if (!window || !f.root()) {
            std::fprintf(stderr, "the window did not open\n");
            return 1;
        }
        f.root()->nav()->selectNamed(route);
        runFor(1000);
        const Flip flip = flipRepeatedly(*f.theme, *window);
        const int items = itemCount(window->contentItem());
        const QSize size = window->size();
        const Qt::WindowFlags flags = window->flags();
        // Closed, the window goes with its engine, so none of its bindings run in the
        // flips over empty items.
        window->close();
        runFor(200);
        const auto floor = flipOver(*f.theme, size, flags, items, emptyItem);
        if (!floor)
            return 1;
        const double ratio = flip.slower() / floor->slower();
        met = met && ratio <= 2;
        std::printf("main window, %s (%d items): %.1f ms to dark, %.1f ms to light (worst %.1f), of which bindings "
                    "%.1f ms, processor %.1f ms; over empty items %.1f / %.1f ms (bindings %.1f, processor %.1f): "
                    "%.2fx (goal 2x)\n",
            qPrintable(route), items, flip.toDark, flip.toLight, flip.worst, flip.bindings, flip.cpu, floor->toDark,
            floor->toLight, floor->bindings, floor->cpu, ratio);
        std::fflush(stdout);
    }

    if (!withButtons)
        return met ? 0 : 2;

    // The components' share: 500 buttons of every kind against 500 empty items.
    const QSize sheet(1200, 900);
    const auto floor = flipOver(*f.theme, sheet, Qt::Window, 500, emptyItem);
    const auto buttons = flipOver(*f.theme, sheet, Qt::Window, 500,
        "AppButton { required property int index; title: 'Button ' + index;"
        " kind: ['normal', 'primary', 'danger', 'ghost'][index % 4] }");
    if (!floor || !buttons)
        return 1;
    std::printf("500 buttons: %.1f ms to dark, %.1f ms to light (worst %.1f), of which bindings %.1f ms, processor "
                "%.1f ms; 500 empty items %.1f / %.1f ms (processor %.1f): %.2fx\n",
        buttons->toDark, buttons->toLight, buttons->worst, buttons->bindings, buttons->cpu, floor->toDark,
        floor->toLight, floor->cpu, buttons->slower() / floor->slower());
    return met ? 0 : 2;
}
