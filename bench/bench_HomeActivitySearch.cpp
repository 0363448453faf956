// Cost of the Home feed's search: a query that matches none of 10,000 entries of
// dictation-sized texts walks them all. Goal: under 4 ms a search.
#include "BenchClock.h"
#include "Views/Screens/Home/HomeActivityFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvik;

namespace {

// No word here contains a "z", which is what keeps the query in main from matching; a new word
// must not break that.
const QStringList kWords = { "we", "should", "ship", "the", "release", "on", "friday", "after", "review", "meeting",
    "with", "design", "team", "and", "then", "send", "notes", "to", "everyone", "about", "budget", "for", "next",
    "quarter", "please", "remember", "that", "customers", "asked", "a", "faster", "export" };

QList<ClipboardEntry> entries(int count)
{
    // The fixed seed gives the same texts on each run, so figures from different runs compare.
    QRandomGenerator random(11);
    QList<ClipboardEntry> out;
    out.reserve(count);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        QStringList words;
        // 12 to 41 words, as bounded(30) yields 0 to 29.
        const int length = 12 + int(random.bounded(30));
        for (int w = 0; w < length; ++w)
            words << kWords[random.bounded(int(kWords.size()))];
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.text = words.join(u' ');
        // Newest first, a minute apart: the last entry is 599,940 s old, just under seven days.
        e.createdAt = start.addSecs(-60 * i);
        out.append(e);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<ClipboardEntry> history = entries(10000);
    const QString query = QStringLiteral("Zebra crossing");
    constexpr int rounds = 200;
    // Wall time, and the processor time beside it, which a loaded machine does not stretch.
    std::vector<double> ms, cpu;
    // Reserved because the push into ms falls inside the processor-time span; growing the vector
    // there would be counted as search.
    ms.reserve(rounds);
    qsizetype kept = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        const double cpuStart = quorvik::bench::processSeconds();
        timer.start();
        // Adding up the sizes puts each result to use and reveals a query that matched after all,
        // which the report marks.
        kept += HomeActivityFeed::filtered(history, query).size();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back((quorvik::bench::processSeconds() - cpuStart) * 1000);
    }
    std::printf("search of 10,000 entries, no match, processor time: median %.3f ms, p95 %.3f ms\n",
        quorvik::bench::percentile(cpu, 0.5), quorvik::bench::percentile(cpu, 0.95));
    std::sort(ms.begin(), ms.end());
    std::printf("search of 10,000 entries, no match: median %.3f ms, p95 %.3f ms, worst %.3f ms (goal < 4 ms)%s\n",
        ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), kept == 0 ? "" : " [matched!]");
    // With 200 rounds the index is 190, the tenth slowest: nine rounds may exceed 4 ms, a tenth
    // makes the program exit with 1. Wall time decides, not processor time.
    return ms[ms.size() * 95 / 100] < 4.0 ? 0 : 1;
}
