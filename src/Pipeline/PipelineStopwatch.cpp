#include "Pipeline/PipelineStopwatch.h"

#include "Backend/LogRedaction.h"

#include <QStringList>

#include <algorithm>

namespace quorvik {

namespace {
QString decimal(std::int64_t value)
{
    return QString::number(value);
}
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

PipelineStopwatch::PipelineStopwatch(std::optional<ContinuousInstant> origin, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return ContinuousClock::now(); }))
    , m_origin(origin ? *origin : m_clock())
    , m_lastMark(m_origin)
{
}

ContinuousInstant PipelineStopwatch::now() const
{
    return m_clock();
}

std::int64_t PipelineStopwatch::milliseconds(ContinuousInstant from, ContinuousInstant to)
{
    // Truncated toward zero, as a floating quotient would be; raised to 0 when negative.
    const auto ns = (to - from).count();
    return ns <= 0 ? 0 : ns / 1'000'000;
}

void PipelineStopwatch::mark(const QString& name)
{
    const ContinuousInstant at = now();
    m_marks.append({ name, milliseconds(m_lastMark, at) });
    m_lastMark = at;
}

void PipelineStopwatch::mark(const QString& name, std::optional<ContinuousInstant> at)
{
    if (!at)
        return;
    const ContinuousInstant end = std::max(m_lastMark, *at);
    m_marks.append({ name, milliseconds(m_lastMark, end) });
    m_lastMark = end;
}

void PipelineStopwatch::mark(const QString& head, const QString& tail, std::optional<std::int64_t> tailMs)
{
    const ContinuousInstant at = now();
    const std::int64_t total = milliseconds(m_lastMark, at);
    m_lastMark = at;
    if (!tailMs) {
        m_marks.append({ head, total });
        return;
    }
    const std::int64_t tailPart = std::min(total, std::max<std::int64_t>(*tailMs, 0));
    m_marks.append({ head, total - tailPart });
    m_marks.append({ tail, tailPart });
}

void PipelineStopwatch::markPaste(
    const QString& paste, std::optional<ContinuousInstant> probeFinishedAt, std::optional<ContinuousInstant> postedAt)
{
    mark(QStringLiteral("paste_probe"), probeFinishedAt);
    if (!postedAt) {
        mark(paste);
        return;
    }
    mark(paste, postedAt);
    mark(QStringLiteral("after_paste"));
}

void PipelineStopwatch::set(const QString& key, const QString& value)
{
    for (auto& field : m_fields) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    m_fields.append({ key, value });
}

std::int64_t PipelineStopwatch::elapsedMilliseconds(ContinuousInstant to) const
{
    return milliseconds(m_origin, to);
}

PipelineStopwatch::Delivery PipelineStopwatch::noteDelivery(
    bool eventPosted, std::optional<ContinuousInstant> eventPostedAt, std::int64_t targetMs, std::int64_t deadlineMs)
{
    Delivery delivery;
    delivery.stopToPostMs = eventPostedAt ? elapsedMilliseconds(*eventPostedAt) : -1;
    delivery.status = PasteLatencyStatuses::classify(eventPosted, delivery.stopToPostMs, targetMs, deadlineMs);
    set(QStringLiteral("stop_to_post_ms"), decimal(delivery.stopToPostMs));
    set(QStringLiteral("paste"), eventPosted ? QStringLiteral("posted") : QStringLiteral("not-posted"));
    set(QStringLiteral("latency"), PasteLatencyStatuses::text(delivery.status));
    return delivery;
}

void PipelineStopwatch::noteCleanup(const std::optional<CleanupCallTrace>& trace, const QString& stage)
{
    if (!trace)
        return;
    const auto serverMs = trace->server.timeToTextMs;
    const QString none = QStringLiteral("-");
    set(stage + QStringLiteral("_server_ms"), serverMs ? decimal(*serverMs) : none);
    set(stage + QStringLiteral("_overhead_ms"), serverMs && trace->rttMs ? decimal(*trace->rttMs - *serverMs) : none);
    set(stage + QStringLiteral("_trace"),
        trace->server.traceId ? trace->server.traceId->left(8) : QStringLiteral("none"));
}

void PipelineStopwatch::noteServerTimings(
    const std::optional<LiveServerDebug>& debug, std::optional<std::int64_t> finalWaitMs)
{
    if (debug) {
        set(QStringLiteral("server_provider"), LogRedaction::codeField(debug->provider_completion));
        if (const auto providerMs = debug->provider_final_ms ? debug->provider_final_ms : debug->dg_final_ms)
            set(QStringLiteral("provider_final_ms"), decimal(*providerMs));
        if (debug->cleanup_ms)
            set(QStringLiteral("server_cleanup_ms"), decimal(*debug->cleanup_ms));
        if (debug->cleanup_cache_hit)
            set(QStringLiteral("cleanup_cache_hit"), flag(*debug->cleanup_cache_hit));
        if (debug->cleanup_requests)
            set(QStringLiteral("cleanup_requests"), decimal(*debug->cleanup_requests));
    }
    if (finalWaitMs)
        set(QStringLiteral("final_wait_ms"), decimal(*finalWaitMs));
    if (debug && debug->model_truncated.value_or(false))
        set(QStringLiteral("model_truncated"), QStringLiteral("true"));
}

QString PipelineStopwatch::summary() const
{
    std::int64_t total = 0;
    for (const Mark& mark : m_marks)
        total += mark.ms;
    QString header = QStringLiteral("⏱ Pipeline (") + decimal(total) + QStringLiteral(" ms total)");
    if (rid)
        header += QStringLiteral(" rid=") + *rid;
    if (engine)
        header += QStringLiteral(" engine=") + *engine;
    if (path)
        header += QStringLiteral(" path=") + PipelinePaths::rawValue(*path);

    QStringList lines { header };
    for (const auto& field : m_fields)
        lines << QStringLiteral("  ") + field.first + QLatin1Char('=') + field.second;
    if (!m_fields.isEmpty() && !m_marks.isEmpty())
        lines << QString();
    for (const Mark& mark : m_marks)
        lines << QStringLiteral("  %1 %2 ms").arg(mark.name, -16).arg(decimal(mark.ms), 5);
    return lines.join(QLatin1Char('\n'));
}

} // namespace quorvik
