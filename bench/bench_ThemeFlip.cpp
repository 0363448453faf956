// A theme flip over 500 buttons on the software renderer: from the mode change to the
// swapped frame that shows the new colours, light to dark and back, 20 times each;
// first the same window over 500 empty items, the floor any flip costs on this machine.
// Run inside scripts/testenv (it needs a display) on an otherwise idle machine; goal
// 33 ms (the median).

#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"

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

#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using Mode = ThemeService::Mode;

namespace {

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
};

// The process's processor time so far, in milliseconds.
double cpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// 500 of `item` in a flow on a 1200 x 900 window, flipped light to dark and back 20
// times each.
std::optional<Flip> measure(ThemeService& theme, const QByteArray& item)
{
    theme.setMode(Mode::light);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvik\n"
                      "Rectangle { width: 1200; height: 900; color: Tokens.paper\n"
                      " Flow { anchors.fill: parent; anchors.margins: 8; spacing: 4\n"
                      "  Repeater { model: 500\n"
            + item + " } } }\n",
        QUrl(QStringLiteral("qrc:/bench.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return std::nullopt;
    }
    QQuickWindow window;
    window.resize(1200, 900);
    root->setParentItem(window.contentItem());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return std::nullopt;
    QTest::qWait(500);

    std::vector<double> toDark;
    std::vector<double> toLight;
    std::vector<double> bindings;
    std::vector<double> cpu;
    for (int round = 0; round < 20; ++round) {
        for (const Mode mode : { Mode::dark, Mode::light }) {
            QElapsedTimer clock;
            const double cpuStart = cpuMilliseconds();
            clock.start();
            theme.setMode(mode);
            // The bindings re-evaluate inside setMode; the rest is the frame.
            bindings.push_back(double(clock.nsecsElapsed()) / 1e6);
            (mode == Mode::dark ? toDark : toLight).push_back(untilNextFrame(&window, clock));
            cpu.push_back(cpuMilliseconds() - cpuStart);
            QTest::qWait(30);
        }
    }
    Flip flip;
    flip.toDark = median(toDark);
    flip.toLight = median(toLight);
    flip.worst
        = std::max(*std::max_element(toDark.begin(), toDark.end()), *std::max_element(toLight.begin(), toLight.end()));
    flip.bindings = median(bindings);
    flip.cpu = median(cpu);
    return flip;
}

} // namespace

int main(int argc, char* argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();
    auto defaults = UserDefaults::makeTemporary();
    ThemeService theme(*defaults, [](Mode) {});
    Tokens::setThemeService(&theme);

    // The window alone, recoloured behind 500 empty items: what any flip costs here.
    const auto floor = measure(theme, "Item { required property int index; width: 80; height: 24 }");
    const auto buttons = measure(theme,
        "AppButton { required property int index; title: 'Button ' + index;"
        " kind: ['normal', 'primary', 'danger', 'ghost'][index % 4] }");
    Tokens::setThemeService(nullptr);
    if (!floor || !buttons)
        return 1;
    std::printf("theme flip, mode change to swapped frame (medians of 20): window alone %.1f / %.1f ms; "
                "500 buttons %.1f ms to dark, %.1f ms to light (worst %.1f), of which bindings %.1f ms; "
                "processor time per flip %.1f ms (window alone %.1f); goal 33 ms\n",
        floor->toDark, floor->toLight, buttons->toDark, buttons->toLight, buttons->worst, buttons->bindings,
        buttons->cpu, floor->cpu);
    return std::max(buttons->toDark, buttons->toLight) <= 33 ? 0 : 2;
}
