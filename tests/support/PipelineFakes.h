#pragma once

#include "Account/Authenticating.h"
#include "Assistant/AssistantActionExecuting.h"
#include "Assistant/AssistantAnswering.h"
#include "Assistant/Reports/TranscriptionQualityReporting.h"
#include "Assistant/Rewriting.h"
#include "Hotkeys/HotkeyHandling.h"
#include "Indicator/IndicatorState.h"
#include "Paste/Pasting.h"
#include "Paste/PostPasteEditWatching.h"
#include "Shell/SoundFeedback.h"
#include "Stores/AskHistoryRecording.h"
#include "Stores/ClipboardHistoring.h"
#include "Stores/PendingTranscribing.h"
#include "Stores/RecordingUploading.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/Transcribing.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <vector>

namespace quorvik::test {

// The small collaborators of the recording pipeline's tests, each recording its calls.

// What a held call waits for: the test opens it.
class FakeGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

struct FakeAuthenticating final : Authenticating {
    bool signedIn = true;
    bool isSignedIn() const override { return signedIn; }
};

struct FakeHotkeyHandling final : HotkeyHandling {
    QStringList calls;
    void registerHotkeys() override { calls << QStringLiteral("register"); }
    void registerCancelHotkey() override { calls << QStringLiteral("registerCancel"); }
    void unregisterCancelHotkey() override { calls << QStringLiteral("unregisterCancel"); }
    void resetAskGesture() override { calls << QStringLiteral("resetAsk"); }
    void registerTransformHotkey(const QUuid&, std::optional<HotkeyBinding>, std::function<void(const QUuid&)>) override
    {
    }
};

struct FakeIndicator final : IndicatorPresenting {
    struct Shown {
        IndicatorState state;
        std::optional<std::chrono::milliseconds> fadeAfter;
        bool hidden = false;
        bool operator==(const Shown&) const = default;
    };
    QList<Shown> shown;
    void show(const IndicatorState& state) override { shown.append({ state, std::nullopt, false }); }
    void show(const IndicatorState& state, std::chrono::milliseconds fadeAfter) override
    {
        shown.append({ state, fadeAfter, false });
    }
    void hide() override { shown.append({ IndicatorState::hidden(), std::nullopt, true }); }
    void notePasteFocus(const QString& appID, EditableFocus focus, ContinuousInstant) override
    {
        pasteFocus.append({ appID, focus });
    }
    QList<QPair<QString, EditableFocus>> pasteFocus;
    std::optional<IndicatorState> last() const
    {
        return shown.isEmpty() ? std::nullopt : std::optional<IndicatorState>(shown.last().state);
    }
};

struct SilentSoundPlayer final : SoundPlayer {
    bool play(const QString&) override { return true; }
};

class RecordingSounds final : public SoundFeedback {
public:
    RecordingSounds(UserDefaults& defaults, SoundPlayer& player)
        : SoundFeedback(defaults, player)
    {
    }
    QList<Cue> cues;
    void play(Cue cue) override { cues.append(cue); }
};

// A clean-up answer that passed every check, `text` made from `raw`.
inline CleanupResponse verifiedCleanup(const QString& text, const QString& raw)
{
    CleanupResponse response;
    response.text = text;
    response.raw = raw;
    response.cleaned = true;
    response.aiSucceeded = true;
    response.finishReason = QStringLiteral("stop");
    response.truncated = false;
    return response;
}

// A batch answer already cleaned up and verified by the server.
inline TranscriptionResponse verifiedTranscript(const QString& text, const QString& raw)
{
    TranscriptionResponse response;
    response.text = text;
    response.raw = raw;
    response.engine = QStringLiteral("cloud");
    response.cleaned = true;
    response.aiSucceeded = true;
    response.finishReason = QStringLiteral("stop");
    response.truncated = false;
    response.integrityVerified = true;
    return response;
}

struct FakeTranscribing final : Transcribing {
    int warmUps = 0;
    // What each transcription answers; a network error when not set.
    std::optional<tl::expected<TranscriptionResponse, TranscriptionError>> answer;
    // Answers taken one per request, in order, before `answer`.
    QList<tl::expected<TranscriptionResponse, TranscriptionError>> script;
    std::vector<TranscriptionRequest> requests;
    // Each request's cancellation, and how many requests have ended.
    std::vector<HttpCancellation> cancellations;
    int ended = 0;
    // While set, a request ends only once `gate` opens; one cancelled by then fails
    // with `cancelled`, as a cancelled transfer does.
    bool hold = false;
    FakeGate gate;
    void warmUp() override { ++warmUps; }
    QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> transcribe(
        TranscriptionRequest request, HttpCancellation cancellation) override
    {
        requests.push_back(request);
        cancellations.push_back(cancellation);
        if (hold)
            co_await qCoro(&gate, &FakeGate::opened);
        ++ended;
        if (cancellation.isCancelled())
            co_return tl::unexpected(TranscriptionError::cancelled());
        if (!script.isEmpty()) {
            const auto result = script.takeFirst();
            co_return result;
        }
        if (answer) {
            const auto result = *answer;
            co_return result;
        }
        co_return tl::unexpected(TranscriptionError::network(QStringLiteral("not in this test")));
    }
};

struct FakeCleanupFormatting final : CleanupFormatting {
    int warmUps = 0;
    // What each clean-up answers; a network error when not set.
    std::optional<tl::expected<CleanupResponse, CleanupError>> answer;
    std::vector<CleanupRequest> requests;
    void warmUp() override { ++warmUps; }
    QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(CleanupRequest request, HttpCancellation) override
    {
        requests.push_back(request);
        if (answer) {
            const auto result = *answer;
            co_return result;
        }
        co_return tl::unexpected(CleanupError::network(QStringLiteral("not in this test")));
    }
};

struct FakeQualityReporter final : TranscriptionQualityReporting {
    struct Report {
        QUuid id;
        AdminTranscriptionQualityCategory category;
        std::optional<QString> reason;
        std::optional<qint64> durationMs;
        std::optional<QString> engine;
    };
    std::vector<Report> reports;
    void report(const QUuid& id, AdminTranscriptionQualityCategory category, const std::optional<QString>& reason,
        std::optional<qint64> durationMs, const std::optional<QString>& engine) override
    {
        reports.push_back({ id, category, reason, durationMs, engine });
    }
};

struct FakeEditWatcher final : PostPasteEditWatching {
    int recordingWillStartCalls = 0;
    QStringList watched;
    void watch(const QString& pastedText) override { watched << pastedText; }
    void recordingWillStart() override { ++recordingWillStartCalls; }
};

struct FakePasting final : Pasting {
    EditableFocus focus = EditableFocus::editable;
    std::optional<QString> appID; // the snapshot's application, none by default
    PasteOutcome outcome = PasteOutcome::eventPosted();
    QStringList pasted;
    std::optional<bool> keptOnClipboard;
    std::function<void()> onPaste; // run at the keystroke
    QCoro::Task<PasteFocusSnapshot> focusedPasteSnapshot() override
    {
        PasteFocusSnapshot snapshot;
        snapshot.focus = focus;
        if (appID)
            snapshot.targetApp = PasteAppIdentity { appID, std::nullopt, std::nullopt };
        co_return snapshot;
    }
    QCoro::Task<PasteOutcome> pasteWithOutcome(QString text, std::optional<QString>, bool keepOnClipboard,
        std::optional<ContinuousInstant>, std::chrono::milliseconds) override
    {
        pasted << text;
        keptOnClipboard = keepOnClipboard;
        if (onPaste)
            onPaste();
        const PasteOutcome result = outcome;
        co_return result;
    }
    struct Replacement {
        QString earlier;
        QString replacement;
        bool keepOnClipboard = false;
    };
    std::vector<Replacement> replacements;
    PasteOutcome replaceOutcome = PasteOutcome::eventPosted();
    QCoro::Task<PasteOutcome> replacePastedText(QString earlier, QString replacement, bool keepOnClipboard) override
    {
        replacements.push_back({ earlier, replacement, keepOnClipboard });
        const PasteOutcome result = replaceOutcome;
        co_return result;
    }
    // The selection rewrite: `selection` is handed to the provider and its answer
    // "pasted" with `rewriteOutcome`; without a selection the transaction ends as
    // `rewriteEnd` says.
    std::optional<QString> selection;
    SelectionRewriteTransactionResult::Kind rewriteEnd = SelectionRewriteTransactionResult::Kind::noSelection;
    PasteOutcome rewriteOutcome = PasteOutcome::eventPosted();
    int rewriteTransactions = 0;
    std::optional<SelectionRewriteProviderError> transactionError; // thrown before the copy
    QCoro::Task<tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>> performSelectionRewrite(
        RewriteProvider provider) override
    {
        using Result = tl::expected<SelectionRewriteTransactionResult, SelectionRewriteProviderError>;
        ++rewriteTransactions;
        if (transactionError) {
            const SelectionRewriteProviderError error = *transactionError;
            co_return tl::unexpected(error);
        }
        if (!selection)
            co_return Result(SelectionRewriteTransactionResult::of(rewriteEnd));
        const QString captured = *selection;
        auto call = provider(captured);
        auto answer = co_await call;
        if (!answer)
            co_return tl::unexpected(answer.error());
        co_return Result(SelectionRewriteTransactionResult::completed(captured, *answer, rewriteOutcome));
    }
};

struct FakeHistory final : ClipboardHistoring {
    struct Added {
        std::optional<QUuid> id;
        QString text;
        std::optional<QString> source;
        std::optional<QString> windowName;
        bool aiProcessed = false;
        std::optional<QByteArray> audio;
    };
    bool accepts = true;
    std::vector<Added> added;
    QList<ClipboardEntry> stored; // newest first, as entries() lists them
    QList<ClipboardEntry> entries() const override { return stored; }
    QCoro::Task<bool> add(std::optional<QUuid> id, QString text, std::optional<QString> source,
        std::optional<QString> windowName, bool aiProcessed, std::optional<QByteArray> audio) override
    {
        added.push_back({ id, text, source, windowName, aiProcessed, audio });
        const bool result = accepts;
        co_return result;
    }
    std::optional<ClipboardEntry> latest() const override
    {
        return stored.isEmpty() ? std::nullopt : std::optional<ClipboardEntry>(stored.first());
    }
    QCoro::Task<bool> updateText(QUuid, QString) override { co_return false; }
    // As add(), unless a stored entry with the id holds another text.
    QCoro::Task<ConditionalReplace> replaceIfTextIs(QUuid id, QString expectedText, QString text,
        std::optional<QString> source, std::optional<QString> windowName, bool aiProcessed) override
    {
        for (const ClipboardEntry& e : std::as_const(stored))
            if (e.id == id && e.text != expectedText)
                co_return ConditionalReplace::textChanged;
        added.push_back({ id, text, source, windowName, aiProcessed, std::nullopt });
        const ConditionalReplace result = accepts ? ConditionalReplace::replaced : ConditionalReplace::failed;
        co_return result;
    }
    QCoro::Task<> deleteEntry(QUuid) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    QHash<QUuid, QUrl> recordings; // the saved recording of an entry, by id
    std::optional<QUrl> audioURL(const QUuid& id) const override
    {
        return recordings.contains(id) ? std::optional<QUrl>(recordings.value(id)) : std::nullopt;
    }
    bool keepsRecordings = false; // what recordingSaved answers
    QCoro::Task<bool> recordingSaved(QUuid) override
    {
        const bool result = keepsRecordings;
        co_return result;
    }
};

struct FakeUploader final : RecordingUploading {
    struct Upload {
        QByteArray audio;
        QUuid id;
        QUrl url;
        QString key;
    };
    std::vector<Upload> uploads;
    void upload(QByteArray audio, QUuid id, QUrl url, QString key) override
    {
        uploads.push_back({ std::move(audio), id, std::move(url), std::move(key) });
    }
};

// The pending queue's calls, without files.
struct FakePending final : PendingTranscribing {
    QList<PendingItem> queued;
    bool removes = true;
    QList<QUuid> removed;
    QList<std::pair<QUuid, QString>> failures;
    // A save fails unless `saves` is set; it then queues an item with the saved fields
    // under a new id. While `holdSave` is set it ends only once `saveGate` opens.
    bool saves = false;
    bool holdSave = false;
    FakeGate saveGate;
    struct Saved {
        QByteArray audio;
        TranscriptionAudioFormat audioFormat;
        std::optional<std::int64_t> durationMs;
        std::optional<QString> appBundleID;
        DictationProcessingPolicy policy;
        std::optional<QUuid> clientRecordingId;
    };
    std::vector<Saved> saved; // every save asked for, when it was asked
    QList<PendingItem> items() const override { return queued; }
    QCoro::Task<tl::expected<PendingItem, PendingError>> save(QByteArray audio, TranscriptionAudioFormat format,
        std::optional<std::int64_t> durationMs, std::optional<QString> appBundleID, DictationProcessingPolicy policy,
        std::optional<QUuid> clientRecordingId) override
    {
        saved.push_back({ audio, format, durationMs, appBundleID, policy, clientRecordingId });
        if (holdSave)
            co_await qCoro(&saveGate, &FakeGate::opened);
        if (!saves)
            co_return tl::unexpected(PendingError::fileSystem(QStringLiteral("not in this test")));
        PendingItem item;
        item.id = QUuid::createUuid();
        item.audioFormat = format;
        item.durationMs = durationMs;
        item.appBundleID = appBundleID;
        item.processingPolicy = policy;
        item.clientRecordingId = clientRecordingId;
        item.audioBytes = audio.size();
        queued.append(item);
        co_return item;
    }
    bool acceptsText = false; // what recordAccepted answers
    QList<std::pair<QUuid, QString>> accepted;
    QCoro::Task<bool> recordAccepted(QUuid id, QString text, bool) override
    {
        accepted.append({ id, text });
        const bool result = acceptsText;
        co_return result;
    }
    QCoro::Task<bool> remove(QUuid id) override
    {
        removed << id;
        const bool result = removes;
        co_return result;
    }
    QCoro::Task<> recordFailure(QUuid id, QString error) override
    {
        failures.append({ id, error });
        co_return;
    }
    QCoro::Task<bool> markHistoryTextDraft(QUuid) override { co_return false; }
    QCoro::Task<> refresh() override { co_return; }
};

struct FakeRewriting final : Rewriting {
    struct Call {
        QString text;
        std::optional<RewriteStyle> style;
        std::optional<QString> prompt;
    };
    std::vector<Call> calls;
    Result answer = QStringLiteral("rewritten");
    QCoro::Task<Result> rewrite(QString text, RewriteStyle style, HttpCancellation) override
    {
        calls.push_back({ text, style, std::nullopt });
        const Result result = answer;
        co_return result;
    }
    QCoro::Task<Result> rewrite(QString text, QString prompt, HttpCancellation) override
    {
        calls.push_back({ text, std::nullopt, prompt });
        const Result result = answer;
        co_return result;
    }
};

struct FakeAssistant final : AssistantAnswering {
    QStringList questions;
    tl::expected<AssistantResult, AssistantError> answer = AssistantResult::answer(QStringLiteral("answer"));
    QCoro::Task<tl::expected<AssistantResult, AssistantError>> ask(QString question) override
    {
        questions << question;
        const auto result = answer;
        co_return result;
    }
};

struct FakeActionExecutor final : AssistantActionExecuting {
    bool allows = true;
    QList<QUrl> executed;
    bool execute(const QUrl& url) override
    {
        executed << url;
        return allows;
    }
    bool openSource(const QUrl&) override { return true; }
};

struct FakeAskHistory final : AskHistoryRecording {
    struct Recorded {
        QString question;
        AssistantResult result;
    };
    std::vector<Recorded> recorded;
    void record(const QString& question, const AssistantResult& result) override
    {
        recorded.push_back({ question, result });
    }
};

} // namespace quorvik::test
