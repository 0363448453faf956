#pragma once

#include "Stores/ClipboardHistoring.h"
#include "Stores/PendingTranscribing.h"
#include "Transcription/CleanupFormatting.h"
#include "Transcription/Transcribing.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvik::test {

// The stores and services of the delivery roads, scripted and recording their calls.

struct FakePendingQueue final : PendingTranscribing {
    struct Accepted {
        QUuid id;
        QString text;
        bool aiProcessed = false;
    };
    struct Failure {
        QUuid id;
        QString error;
        bool operator==(const Failure&) const = default;
    };
    bool acceptsResult = true;
    bool removes = true;
    std::vector<Accepted> accepted;
    QList<QUuid> removed;
    QList<Failure> failures;
    QList<QUuid> drafts;
    QStringList calls; // "save", "recordAccepted", "remove", "recordFailure", "markDraft", in order
    QUuid savedAs = QUuid::fromString(QStringLiteral("{6f1c2a5e-0000-4000-8000-0000000000aa}"));

    QList<PendingItem> items() const override { return {}; }
    QCoro::Task<tl::expected<PendingItem, PendingError>> save(QByteArray, TranscriptionAudioFormat,
        std::optional<std::int64_t>, std::optional<QString>, DictationProcessingPolicy, std::optional<QUuid>) override
    {
        calls << QStringLiteral("save");
        PendingItem item;
        item.id = savedAs;
        co_return item;
    }
    QCoro::Task<bool> recordAccepted(QUuid id, QString text, bool aiProcessed) override
    {
        calls << QStringLiteral("recordAccepted");
        accepted.push_back({ id, text, aiProcessed });
        const bool result = acceptsResult;
        co_return result;
    }
    QCoro::Task<bool> remove(QUuid id) override
    {
        calls << QStringLiteral("remove");
        removed << id;
        const bool result = removes;
        co_return result;
    }
    QCoro::Task<> recordFailure(QUuid id, QString error) override
    {
        calls << QStringLiteral("recordFailure");
        failures.append({ id, error });
        co_return;
    }
    QCoro::Task<bool> markHistoryTextDraft(QUuid id) override
    {
        calls << QStringLiteral("markDraft");
        drafts << id;
        co_return true;
    }
    QCoro::Task<> refresh() override { co_return; }
};

struct ScriptedTranscribing final : Transcribing {
    tl::expected<TranscriptionResponse, TranscriptionError> answer
        = tl::unexpected(TranscriptionError::network(QStringLiteral("unscripted")));
    std::vector<TranscriptionRequest> requests;
    void warmUp() override { }
    QCoro::Task<tl::expected<TranscriptionResponse, TranscriptionError>> transcribe(
        TranscriptionRequest request, HttpCancellation) override
    {
        requests.push_back(request);
        const auto result = answer;
        co_return result;
    }
};

struct ScriptedCleanup final : CleanupFormatting {
    tl::expected<CleanupResponse, CleanupError> answer
        = tl::unexpected(CleanupError::network(QStringLiteral("unscripted")));
    std::vector<CleanupRequest> requests;
    void warmUp() override { }
    QCoro::Task<tl::expected<CleanupResponse, CleanupError>> cleanup(CleanupRequest request, HttpCancellation) override
    {
        requests.push_back(request);
        const auto result = answer;
        co_return result;
    }
};

// A history whose writes and kept recordings the test decides.
struct ScriptedHistory final : ClipboardHistoring {
    struct Added {
        std::optional<QUuid> id;
        QString text;
        bool aiProcessed = false;
        std::optional<QByteArray> audio;
    };
    bool accepts = true;
    bool keepsRecordings = true;
    std::vector<Added> added;
    QList<ClipboardEntry> entries() const override { return {}; }
    QCoro::Task<bool> add(std::optional<QUuid> id, QString text, std::optional<QString>, std::optional<QString>,
        bool aiProcessed, std::optional<QByteArray> audio) override
    {
        added.push_back({ id, text, aiProcessed, audio });
        const bool result = accepts;
        co_return result;
    }
    std::optional<ClipboardEntry> latest() const override { return std::nullopt; }
    QCoro::Task<bool> updateText(QUuid, QString) override { co_return false; }
    QCoro::Task<ConditionalReplace> replaceIfTextIs(
        QUuid id, QString, QString text, std::optional<QString>, std::optional<QString>, bool aiProcessed) override
    {
        added.push_back({ id, text, aiProcessed, std::nullopt });
        const ConditionalReplace result = accepts ? ConditionalReplace::replaced : ConditionalReplace::failed;
        co_return result;
    }
    QCoro::Task<> deleteEntry(QUuid) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    std::optional<QUrl> audioURL(const QUuid&) const override { return std::nullopt; }
    QCoro::Task<bool> recordingSaved(QUuid) override
    {
        const bool saved = accepts && keepsRecordings;
        co_return saved;
    }
};

} // namespace quorvik::test
