// The recording pipeline's own time on the batch road: from the stop to the batch
// request (the recorder's stop, the pending save of the whole recording, synced to disk,
// the request's build) and from the answer to the paste (the answer's checks, the
// accepted text stored on the pending item, the focus probe), for 10, 60 and 180 s WAV
// captures (16 kHz mono 16-bit, the largest a capture hands over) with a verified
// clean-up answer of 2.5 words a second. The pending queue is the real one, on the
// build folder's disk and on /dev/shm; the recorder, the network and the paste are fakes
// that answer at once. Budget 50 ms each at 60 s. Prints the median and the worst of
// the repetitions, in milliseconds, on standard output (the log goes to standard error).
#include "Stores/PendingTranscriptions.h"

#include "support/PipelineHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quorvik;
using namespace quorvik::test;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

QByteArray wav(int seconds)
{
    const quint32 frames = quint32(seconds) * 16000;
    QByteArray out(44 + qsizetype(frames) * 2, Qt::Uninitialized);
    char* p = out.data();
    memcpy(p, "RIFF", 4);
    qToLittleEndian(quint32(out.size() - 8), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian(quint32(16), p + 16);
    qToLittleEndian(quint16(1), p + 20);
    qToLittleEndian(quint16(1), p + 22);
    qToLittleEndian(quint32(16000), p + 24);
    qToLittleEndian(quint32(32000), p + 28);
    qToLittleEndian(quint16(2), p + 32);
    qToLittleEndian(quint16(16), p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian(frames * 2, p + 40);
    for (quint32 i = 0; i < frames; ++i)
        qToLittleEndian(qint16(std::lround(0.3 * std::sin(2 * M_PI * 220 * i / 16000.0) * 32767)), p + 44 + i * 2);
    return out;
}

// A verified clean-up answer: the raw words, capitalised and punctuated.
TranscriptionResponse answerFor(int seconds)
{
    static const QStringList words { QStringLiteral("so"), QStringLiteral("the"), QStringLiteral("meeting"),
        QStringLiteral("moved"), QStringLiteral("to"), QStringLiteral("thursday"), QStringLiteral("and"),
        QStringLiteral("we"), QStringLiteral("still"), QStringLiteral("need"), QStringLiteral("the"),
        QStringLiteral("budget"), QStringLiteral("numbers") };
    QStringList raw;
    QStringList cleaned;
    const int count = seconds * 5 / 2;
    for (int i = 0; i < count; ++i) {
        const QString word = words[i % words.size()];
        raw << word;
        const bool sentenceStart = i % 13 == 0;
        const bool sentenceEnd = i % 13 == 12 || i == count - 1;
        QString out = sentenceStart ? word.left(1).toUpper() + word.mid(1) : word;
        cleaned << (sentenceEnd ? out + QLatin1Char('.') : out);
    }
    TranscriptionResponse r;
    r.raw = raw.join(QLatin1Char(' '));
    r.text = cleaned.join(QLatin1Char(' '));
    r.engine = QStringLiteral("deepgram");
    r.cleaned = true;
    r.aiSucceeded = true;
    r.finishReason = QStringLiteral("stop");
    r.truncated = false;
    r.integrityVerified = true;
    return r;
}

// The network: answers at once, noting when it was asked and when it answered.
struct TimedTranscribing final : Transcribing {
    TranscriptionResponse answer;
    Clock::time_point requestedAt;
    Clock::time_point answeredAt;
    void warmUp() override { }
    QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> transcribe(
        TranscriptionRequest, HttpCancellation) override
    {
        requestedAt = Clock::now();
        const tl::expected<TranscriptionResponse, TranscriptionError> result = answer;
        answeredAt = Clock::now();
        co_return result;
    }
};

// The paste: posted at once, noting when it was asked for.
struct TimedPasting final : Pasting {
    Clock::time_point pastedAt;
    int pastes = 0;
    QCoro::Task<PasteFocusSnapshot> focusedPasteSnapshot() override
    {
        PasteFocusSnapshot snapshot;
        snapshot.focus = EditableFocus::editable;
        co_return snapshot;
    }
    QCoro::Task<PasteOutcome> pasteWithOutcome(
        QString, std::optional<QString>, bool, std::optional<ContinuousInstant>, std::chrono::milliseconds) override
    {
        pastedAt = Clock::now();
        ++pastes;
        co_return PasteOutcome::eventPosted();
    }
    QCoro::Task<PasteOutcome> replacePastedText(QString, QString, bool) override
    {
        co_return PasteOutcome::eventPosted();
    }
    QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>> performSelectionRewrite(
        RewriteProvider) override
    {
        co_return SelectionRewriteTransactionResult::of(SelectionRewriteTransactionResult::Kind::noSelection);
    }
};

struct Figures {
    std::vector<double> stopToRequest;
    std::vector<double> answerToPaste;
    std::vector<double> pasteToIdle;
};

void report(const char* what, int seconds, const char* where, std::vector<double> values, double budget)
{
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-16s %3d s  %-6s median %8.3f ms  worst %8.3f ms  budget %5.1f ms  %s\n", what, seconds, where,
        median, values.back(), budget, budget <= 0 || median < budget ? "ok" : "OVER");
    std::fflush(stdout);
}

void run(const QString& base, const char* where, int seconds, int repetitions)
{
    QTemporaryDir dir(base + QStringLiteral("/quorvik-bench-XXXXXX"));
    PendingTranscriptions pending(dir.filePath(QStringLiteral("pending")));
    TimedTranscribing transcription;
    transcription.answer = answerFor(seconds);
    TimedPasting paste;
    // Driven through toggleRecord() on the real clock.
    PipelineHarness h({ .wiredUp = false,
        .manualClock = false,
        .askAndRewrite = false,
        .transcription = &transcription,
        .paste = &paste,
        .pending = &pending });
    FakeDictationRecorder& recorder = h.recorder;
    RecordingPipeline& pipeline = *h.pipeline;

    DictationProcessingPolicy policy;
    policy.cleanupRequested = true;
    const QByteArray audio = wav(seconds);
    Figures figures;
    for (int i = 0; i < repetitions; ++i) {
        recorder.captures.push_back(DictationCapture::completedBatch(audio, qint64(seconds) * 1000, policy));
        QCoro::waitFor(pipeline.toggleRecord());
        const int pastes = paste.pastes;
        const Clock::time_point stoppedAt = Clock::now();
        QCoro::waitFor(pipeline.toggleRecord());
        const Clock::time_point idleAt = Clock::now();
        if (paste.pastes != pastes + 1 || !pending.items().isEmpty()
            || pipeline.state() != RecordingPipeline::PipelineState::idle) {
            std::printf("run %d of %d s: pasted %d, %lld pending left\n", i, seconds, paste.pastes - pastes,
                qlonglong(pending.items().size()));
            return;
        }
        figures.stopToRequest.push_back(ms(stoppedAt, transcription.requestedAt));
        figures.answerToPaste.push_back(ms(transcription.answeredAt, paste.pastedAt));
        figures.pasteToIdle.push_back(ms(paste.pastedAt, idleAt));
    }
    const double budget = seconds == 60 ? 50 : 0;
    report("stop to request", seconds, where, figures.stopToRequest, budget);
    report("answer to paste", seconds, where, figures.answerToPaste, budget);
    report("paste to idle", seconds, where, figures.pasteToIdle, 0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*=false");
    QCoreApplication app(argc, argv);
    for (const int seconds : { 10, 60, 180 }) {
        run(QDir::currentPath(), "disk", seconds, 15);
        if (QDir(QStringLiteral("/dev/shm")).exists())
            run(QStringLiteral("/dev/shm"), "tmpfs", seconds, 15);
    }
    return 0;
}
