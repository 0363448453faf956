#pragma once

// One dictation's figures as the program's own log gives them (its stopwatch summary,
// the microphone's tail, the paste service's line written at the keystroke, with their
// timestamps), and the medians and ranges the release-to-text benchmarks report.
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quorvik::bench {

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline QString range(QList<double> values)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1–%2").arg(values.first(), 0, 'f', 1).arg(values.last(), 0, 'f', 1);
}

inline double epochMs(const QDateTime& at)
{
    return double(at.toMSecsSinceEpoch());
}

// The medians of one case.
struct CaseFigures {
    double releaseToText = -1;
    double keystrokeToText = -1;
    double own = -1;
    double tail = -1;
};

// One capture's figures, read from the program's log.
struct Capture {
    std::map<QString, double> marks; // in the stopwatch's order of names
    QStringList order;
    double releaseToPaste = -1;
    double tail = -1;
    double drain = -1;
    double tailStartAfterRelease = -1;
    double network = 0;
    double postedAt = -1; // wall clock, ms since 1970 (the log's 1 ms resolution)
    double reportAt = -1; // the paste-target report's line
};

inline QDateTime stampOf(const QString& line)
{
    return QDateTime::fromString(line.section(u' ', 0, 0), Qt::ISODateWithMs);
}

// The figures of the latest capture in `log` (everything since `from`), none when its
// summary or its tail's line is missing.
inline std::optional<Capture> readCapture(const QString& log, qsizetype from)
{
    const QString part = log.mid(from);
    const QStringList lines = part.split(u'\n');
    static const QRegularExpression tailLine(
        QStringLiteral("capture stopped after (\\d+) ms tail \\(drain (\\d+) ms\\)"));
    static const QRegularExpression summaryHead(QStringLiteral("⏱ Pipeline \\((\\d+) ms total\\)"));
    static const QRegularExpression postedLine(QStringLiteral("(Posted|Pasted) \\d+ chars"));
    static const QRegularExpression markLine(QStringLiteral("^  (\\S+)\\s+(\\d+) ms$"));
    static const QRegularExpression fieldLine(QStringLiteral("^  ([a-z_]+)=(.*)$"));
    Capture capture;
    QDateTime tailEnd;
    QDateTime postedAt;
    double total = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto m = tailLine.match(lines[i]); m.hasMatch()) {
            capture.tail = m.captured(1).toDouble();
            capture.drain = m.captured(2).toDouble();
            tailEnd = stampOf(lines[i]);
        }
        if (postedLine.match(lines[i]).hasMatch())
            postedAt = stampOf(lines[i]);
        if (lines[i].contains(QStringLiteral("Paste target: outcome=")))
            capture.reportAt = epochMs(stampOf(lines[i]));
        const auto head = summaryHead.match(lines[i]);
        if (!head.hasMatch())
            continue;
        total = head.captured(1).toDouble();
        capture.marks.clear();
        capture.order.clear();
        for (qsizetype j = i + 1; j < lines.size() && (lines[j].startsWith(QStringLiteral("  ")) || lines[j].isEmpty());
             ++j) {
            if (const auto f = fieldLine.match(lines[j]); f.hasMatch()) {
                if (f.captured(1) == QLatin1String("stop_to_post_ms"))
                    capture.releaseToPaste = f.captured(2).toDouble();
            } else if (const auto k = markLine.match(lines[j]); k.hasMatch()) {
                capture.marks[k.captured(1)] = k.captured(2).toDouble();
                capture.order << k.captured(1);
            }
        }
    }
    if (total < 0 || capture.tail < 0 || capture.releaseToPaste < 0 || !tailEnd.isValid() || !postedAt.isValid())
        return std::nullopt;
    capture.postedAt = epochMs(postedAt);
    // The paste service writes its line right after the keystroke: the release is
    // release-to-paste before it.
    const QDateTime release = postedAt.addMSecs(-qint64(capture.releaseToPaste));
    const QDateTime tailStart = tailEnd.addMSecs(-qint64(capture.tail + capture.drain));
    capture.tailStartAfterRelease = double(release.msecsTo(tailStart));
    for (const QString& name : { QStringLiteral("network"), QStringLiteral("cleanup") })
        capture.network += capture.marks.count(name) ? capture.marks[name] : 0;
    return capture;
}

// A room's quiet: faint noise, which the capture keeps as audio.
inline std::vector<float> quiet(size_t samples)
{
    std::vector<float> out(samples);
    std::uint32_t state = 12345;
    for (float& s : out) {
        state = state * 1664525u + 1013904223u;
        s = (float(state >> 8) / float(1 << 24) - 0.5f) * 0.002f;
    }
    return out;
}

} // namespace quorvik::bench
