// The Ask screen over 500 answers of about 2 KB of markdown each, in its history file,
// on the main window with Qt Quick's software renderer:
// - the first frame: from the route change to the first swapped frame showing rows
//   (wall time, and the processor time it took), the screen's first showing and later
//   ones; goal 150 ms;
// - flings down the whole list and back: the processor time of each frame while the
//   list moves (the pacing between frames is the window's and costs nothing); goal
//   16 ms a frame;
// - one row's preview, the answer flattened to a line, as the list asks for it; goal
//   0.5 ms.
// Run inside scripts/testenv (it needs a display), pinned to one core.

#include "Assistant/AssistantActionExecutor.h"
#include "BenchClock.h"
#include "FrameCost.h"
#include "Stores/AskHistory.h"
#include "Views/Screens/Ask/AskHistoryListModel.h"
#include "Views/Theme/AppFonts.h"
#include "support/MainWindowFixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuorvikPlugin)

using namespace quorvik;
using namespace quorvik::bench;
using namespace quorvik::test;
using Route = NavigationModel::Route;

namespace {

constexpr int entryCount = 500;
constexpr qsizetype answerBytes = 2048;

// An answer as the assistant writes them: a lead paragraph with inline styles and a
// link, a list, a numbered list and paragraphs, until it is 2 KB long.
QString answer(int i)
{
    QString text = QStringLiteral("**Short answer:** the review of draft %1 moves to *Thursday* at `10:%2`; see "
                                  "[the calendar](https://calendar.example.com/event/%1) for the room.\n\n")
                       .arg(i)
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
    for (int n = 0; text.size() < answerBytes; ++n) {
        switch (n % 4) {
        case 0:
            text += QStringLiteral("- the budget line %1 is **%2 %** over, mostly travel and `hosting`\n")
                        .arg(n)
                        .arg((i * 7 + n) % 40);
            break;
        case 1:
            text += QStringLiteral("- ~~last week's~~ this week's figures come from the *shared* sheet\n\n");
            break;
        case 2:
            text += QStringLiteral("%1. Open the invoice, check the totals against the order, then reply to the "
                                   "supplier with the corrected amount before Monday.\n\n")
                        .arg(n / 4 + 1);
            break;
        default:
            text += QStringLiteral("The meeting notes say the schedule holds if the design review ends on time; "
                                   "otherwise the release waits a week, as agreed in the last retrospective. "
                                   "Ask again when the new dates are in.\n\n");
            break;
        }
    }
    return text.left(answerBytes);
}

// 500 entries, oldest first, written through the store before the window's history reads
// the file.
void seed(const QString& path)
{
    AskHistory seeding(entryCount, [&](const QString&) { return path; });
    seeding.switchTo(QStringLiteral("u-1"));
    const QDateTime first = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < entryCount; ++i) {
        AskHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.createdAt = first.addSecs(i * 3600);
        entry.question = QStringLiteral("What changed in the plan for draft %1 this week?").arg(i);
        entry.answer = answer(i);
        if (i % 5 == 0) {
            entry.kind = AskHistoryEntry::Kind::action;
            entry.actionURL = QUrl(QStringLiteral("https://calendar.example.com/event/%1").arg(i));
        } else {
            entry.sources = { AssistantSource {
                QStringLiteral("Calendar"), QUrl(QStringLiteral("https://calendar.example.com/event/%1").arg(i)) } };
        }
        QCoro::waitFor(seeding.add(entry));
    }
}

void report(const char* what, const std::vector<double>& ms, double goal)
{
    std::printf("%-34s median %7.2f ms  95th %7.2f ms  worst %7.2f ms  (goal %g ms, %zu samples)\n", what,
        percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0), goal, ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    AppFonts::registerBundled();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ask_history.sqlite"));
    seed(path);
    AskHistory history(entryCount, [&](const QString&) { return path; });
    history.switchTo(QStringLiteral("u-1"));
    if (history.entries().size() != entryCount) {
        std::fprintf(stderr, "the history holds %lld entries\n", qlonglong(history.entries().size()));
        return 1;
    }

    // One preview each, three times over.
    std::vector<double> previews;
    qsizetype characters = 0;
    for (int round = 0; round < 3; ++round) {
        for (const AskHistoryEntry& entry : history.entries()) {
            QElapsedTimer clock;
            clock.start();
            characters += AskHistoryListModel::preview(entry).size();
            previews.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }

    MainWindowFixture f;
    AssistantActionExecutor executor(f.workspace);
    f.addServices = [&](Services& s) {
        s.askHistory = &history;
        s.actionExecutor = &executor;
    };
    QQuickWindow* window = f.open();
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    runFor(1000);

    // The route change to the first frame with rows; then away and back again.
    std::vector<double> firstWall, firstCpu, laterWall, laterCpu;
    for (int showing = 0; showing < 6; ++showing) {
        // Away to a route that shows only a placeholder here, so nothing else loads meanwhile.
        f.root()->nav()->select(Route::voiceEngine);
        runFor(300);
        bool shown = false;
        double wall = 0, cpu = 0;
        QElapsedTimer clock;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            const double at = double(clock.nsecsElapsed()) / 1e6;
            const double used = processSeconds();
            if (!shown && f.item(QStringLiteral("ask.history.row"))) {
                wall = at;
                cpu = used;
                shown = true;
            }
        });
        const double cpuStart = processSeconds();
        clock.start();
        f.root()->nav()->select(Route::ask);
        const bool rows = QTest::qWaitFor([&] { return shown; }, 10000);
        QObject::disconnect(connection);
        if (!rows) {
            std::fprintf(stderr, "no Ask rows on screen\n");
            return 1;
        }
        (showing == 0 ? firstWall : laterWall).push_back(wall);
        (showing == 0 ? firstCpu : laterCpu).push_back((cpu - cpuStart) * 1000);
    }
    runFor(500);

    // Flings at the list's top speed down to the end, then back up to the top.
    QQuickItem* list = f.item(QStringLiteral("ask.list"));
    if (!list) {
        std::fprintf(stderr, "no Ask list\n");
        return 1;
    }
    const qreal velocity = list->property("maximumFlickVelocity").toReal();
    FrameCost frames(*window);
    int flingsDown = 0, flingsUp = 0;
    for (const qreal direction : { -1.0, 1.0 }) {
        for (int n = 0; n < 40; ++n) {
            const bool atEnd
                = direction < 0 ? list->property("atYEnd").toBool() : list->property("atYBeginning").toBool();
            if (atEnd)
                break;
            frames.restart();
            QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, direction * velocity));
            const bool stopped = QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 10000);
            frames.stop();
            if (!stopped) {
                std::fprintf(stderr, "the list did not come to rest\n");
                return 1;
            }
            ++(direction < 0 ? flingsDown : flingsUp);
        }
    }
    const double contentHeight = list->property("contentHeight").toReal();

    std::printf("Ask screen, %d entries of %lld bytes (%lld preview characters), software renderer\n", entryCount,
        qlonglong(answerBytes), qlonglong(characters / 3));
    report("preview, one row", previews, 0.5);
    std::printf("%-34s wall %7.1f ms  processor %7.1f ms  (goal 150 ms)\n", "first frame, first showing",
        firstWall.front(), firstCpu.front());
    std::printf("%-34s wall %7.1f ms  processor %7.1f ms  (median of %zu)\n", "first frame, later showings",
        percentile(laterWall, 0.5), percentile(laterCpu, 0.5), laterWall.size());
    const std::vector<double>& cost = frames.cpuMilliseconds();
    const auto over = std::count_if(cost.begin(), cost.end(), [](double ms) { return ms >= 16.0; });
    std::printf("flings: %d down and %d up over %.0f px at %.0f px/s, %zu frames, %lld of them 16 ms or more\n",
        flingsDown, flingsUp, contentHeight, velocity, cost.size(), qlonglong(over));
    report("fling frame, processor time", cost, 16);
    report("fling frame, wall interval", frames.wallMilliseconds(), 16.7);
    const bool met = percentile(previews, 0.5) < 0.5 && firstWall.front() < 150 && percentile(cost, 0.95) < 16;
    return met ? 0 : 2;
}
