// The Dictionary screen's list over 2,000 terms on the main window with Qt Quick's
// software renderer, scrolled a step a frame from the top: each frame's processor time
// (the step, the rows it builds, polish and painting) against the 16.7 ms of a frame at
// 60 fps, with the wall interval between swaps beside it (that adds the window's
// pacing). Run inside scripts/testenv (it needs a display), pinned to one core.

#include "BenchClock.h"
#include "FrameCost.h"
#include "Views/Theme/AppFonts.h"
#include "support/MainWindowFixture.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;
using namespace quorvik::test;

namespace {

constexpr int termCount = 2000;
constexpr int frameCount = 600;

// Terms of one to three words, a third with a replacement, some favourites.
QJsonArray terms()
{
    const QStringList words { QStringLiteral("okapi"), QStringLiteral("Kubernetes"), QStringLiteral("Zanzibar"),
        QStringLiteral("quorum"), QStringLiteral("Hallstatt"), QStringLiteral("lidar"), QStringLiteral("Oaxaca") };
    QJsonArray rows;
    for (int i = 0; i < termCount; ++i) {
        QString term = words.at(i % words.size());
        for (int w = 1; w <= i % 3; ++w)
            term += u' ' + words.at((i / 3 + w) % words.size());
        term += u' ' + QString::number(i);
        rows << QJsonObject { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "term", term },
            { "replacement", i % 3 == 0 ? QJsonValue(QStringLiteral("Replacement %1").arg(i)) : QJsonValue() },
            { "is_favorite", i % 7 == 0 }, { "created_at", "2026-01-01T00:00:00Z" }, { "source", "manual" } };
    }
    return rows;
}

void report(const char* what, const std::vector<double>& ms)
{
    const auto under = std::count_if(ms.begin(), ms.end(), [](double m) { return m < 16.7; });
    std::printf("%-28s median %6.2f ms  95th %6.2f ms  worst %6.2f ms  %5.1f %% under 16.7 ms\n", what,
        percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0),
        100.0 * double(under) / double(std::max<size_t>(1, ms.size())));
}

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    MainWindowFixture f;
    f.auth.backend.route("GET", MainWindowFixture::vocabularyTable(), ScriptedReply::json(200, terms()));
    QCoro::waitFor(f.vocabulary->load());
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    f.root()->nav()->select(NavigationModel::Route::dictionary);
    QQuickItem* list = nullptr;
    const bool found
        = QTest::qWaitFor([&] { return (list = f.item(QStringLiteral("dictionary.list"))) != nullptr; }, 10000);
    if (!found || list->property("count").toInt() != termCount) {
        std::fprintf(stderr, "no Dictionary list of %d terms\n", termCount);
        return 1;
    }
    runFor(500);

    FrameCost frames(*window);
    if (!scrollFrameByFrame(*window, *list, frameCount, 37, frames)) {
        std::fprintf(stderr, "the frames stopped\n");
        return 1;
    }
    std::printf("Dictionary list, %d terms, %zu frames scrolled 37 px each to %.0f of %.0f px, software renderer\n",
        termCount, frames.cpuMilliseconds().size(), list->property("contentY").toReal(),
        list->property("contentHeight").toReal());
    report("frame, processor time", frames.cpuMilliseconds());
    report("frame, wall interval", frames.wallMilliseconds());
    return percentile(frames.cpuMilliseconds(), 0.95) < 16.7 ? 0 : 2;
}
