#pragma once

#include "Transcription/LanguageModel.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace quorvik::test {

// One generation a fake session was asked for; the test ends it.
class FakeGeneration : public QObject {
    Q_OBJECT
public:
    QString prompt;
    int maximumResponseTokens = 0;
    bool greedy = false;
    bool cancelRequested = false;
    std::optional<tl::expected<QString, LanguageModelError>> result;

    void finish(tl::expected<QString, LanguageModelError> outcome)
    {
        if (result)
            return;
        result = std::move(outcome);
        emit finished();
    }

signals:
    void finished();
};

// A language model whose availability, sessions and generations the test scripts.
// Every generation waits until the test finishes it, unless `answer` is set, in
// which case it answers at once. A cancellation ends a waiting generation, unless
// `ignoresCancellation` (a model that runs on until it is done).
class FakeLanguageModel : public LanguageModel {
public:
    bool configured = true;
    LanguageModelAvailability available = LanguageModelAvailability::ready();
    bool localeSupported = true;
    std::optional<tl::expected<QString, LanguageModelError>> answer;
    bool ignoresCancellation = false;
    // Sessions created from now on report that they are still responding.
    bool sessionsBusy = false;

    int availabilityReads = 0;
    QStringList sessionInstructions; // one per session created
    QStringList prewarms; // the prefixes, in order
    std::vector<std::unique_ptr<FakeGeneration>> generations;

    FakeGeneration* lastGeneration() const { return generations.empty() ? nullptr : generations.back().get(); }

    bool isConfigured() const override { return configured; }
    LanguageModelAvailability availability() override
    {
        ++availabilityReads;
        return available;
    }
    bool supportsLocale(const QLocale&) const override { return localeSupported; }
    std::unique_ptr<LanguageModelSession> createSession(const QString& instructions) override
    {
        sessionInstructions.append(instructions);
        return std::make_unique<Session>(this, sessionsBusy);
    }

private:
    class Session : public LanguageModelSession {
    public:
        Session(FakeLanguageModel* model, bool busy)
            : m_model(model)
            , m_busy(busy)
        {
        }
        void prewarm(const QString& prefix) override { m_model->prewarms.append(prefix); }
        bool isResponding() const override { return m_busy || m_running > 0; }
        QCoro::Task<tl::expected<QString, LanguageModelError>> respond(
            QString prompt, int maximumResponseTokens, bool greedy, HttpCancellation cancellation) override
        {
            auto owned = std::make_unique<FakeGeneration>();
            QPointer<FakeGeneration> generation = owned.get();
            generation->prompt = prompt;
            generation->maximumResponseTokens = maximumResponseTokens;
            generation->greedy = greedy;
            m_model->generations.push_back(std::move(owned));
            const bool ignores = m_model->ignoresCancellation;
            QObject::connect(
                cancellation.state(), &HttpCancellationState::cancelled, generation, [generation, ignores] {
                    generation->cancelRequested = true;
                    if (!ignores)
                        generation->finish(tl::unexpected(LanguageModelError::cancelled()));
                });
            if (m_model->answer)
                generation->finish(*m_model->answer);
            ++m_running;
            if (!generation->result) {
                auto finished = qCoro(generation.data(), &FakeGeneration::finished);
                co_await finished;
            }
            --m_running;
            const tl::expected<QString, LanguageModelError> result = *generation->result;
            co_return result;
        }

    private:
        FakeLanguageModel* m_model;
        bool m_busy;
        int m_running = 0;
    };
};

} // namespace quorvik::test
