#pragma once

#include "Live/LiveServerDebug.h"
#include "Pipeline/PasteLatencyStatus.h"
#include "Pipeline/PipelinePath.h"
#include "Transcription/CleanupCallTrace.h"
#include "Utilities/ContinuousClock.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvik {

// The timing record of one capture (or one selection rewrite): named phases measured
// on the continuous clock and key-value facts, summed up once at the end of the road
// by CaptureDelivery::logSummary. A value: a capture's is held by its run, a rewrite
// holds its own; main thread only.
class PipelineStopwatch {
public:
    using Clock = std::function<ContinuousInstant()>;

    struct Mark {
        QString name;
        std::int64_t ms = 0;
        bool operator==(const Mark&) const = default;
    };

    struct Delivery {
        std::int64_t stopToPostMs = -1;
        PasteLatencyStatus status = PasteLatencyStatus::deadlineMissed;
    };

    // The origin defaults to the clock's now; the clock to the continuous clock.
    explicit PipelineStopwatch(std::optional<ContinuousInstant> origin = std::nullopt, Clock clock = {});

    std::optional<QString> rid;
    std::optional<QString> engine;
    std::optional<PipelinePath> path;

    ContinuousInstant origin() const { return m_origin; }
    ContinuousInstant lastMark() const { return m_lastMark; }
    const QList<Mark>& marks() const { return m_marks; }
    const QList<QPair<QString, QString>>& fields() const { return m_fields; }

    // A phase from the last mark to now.
    void mark(const QString& name);
    // A phase ending at `at` (never before the last mark); nothing without an instant.
    void mark(const QString& name, std::optional<ContinuousInstant> at);
    // The phase ending now, split into a head and a tail of at most `tailMs`.
    void mark(const QString& head, const QString& tail, std::optional<std::int64_t> tailMs);
    // A delivery's phases: the focus snapshot ("paste_probe", to `probeFinishedAt`),
    // then `paste` to the keystroke and "after_paste" from there to now; `paste` to now
    // when no keystroke was posted.
    void markPaste(const QString& paste, std::optional<ContinuousInstant> probeFinishedAt,
        std::optional<ContinuousInstant> postedAt);
    // Sets a fact; a key keeps the place it was first set at.
    void set(const QString& key, const QString& value);

    std::int64_t elapsedMilliseconds(ContinuousInstant to) const;
    // Records "stop_to_post_ms", "paste" and "latency" and returns the first and the last.
    Delivery noteDelivery(bool eventPosted, std::optional<ContinuousInstant> eventPostedAt, std::int64_t targetMs,
        std::int64_t deadlineMs);
    // Records the clean-up call's server time, overhead and trace under the stage's name.
    void noteCleanup(const std::optional<CleanupCallTrace>& trace, const QString& stage);
    // Records the live server's timing block and the final wait, each part only when present.
    void noteServerTimings(const std::optional<LiveServerDebug>& debug, std::optional<std::int64_t> finalWaitMs);

    // The multi-line summary: the header, the facts, an empty line, the phases.
    QString summary() const;

    // Whole milliseconds from `from` to `to`, truncated; 0 when `to` comes first.
    static std::int64_t milliseconds(ContinuousInstant from, ContinuousInstant to);

private:
    ContinuousInstant now() const;

    Clock m_clock;
    ContinuousInstant m_origin;
    ContinuousInstant m_lastMark;
    QList<Mark> m_marks;
    QList<QPair<QString, QString>> m_fields;
};

} // namespace quorvik
