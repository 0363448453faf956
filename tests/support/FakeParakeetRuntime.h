#pragma once

#include "OnDevice/Parakeet/ParakeetDeadline.h"
#include "OnDevice/Parakeet/ParakeetRuntime.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvik::test {

// The speech library as the test scripts it: each transcription answers `text` or
// `error` after `delay` (cut short when the run is cancelled), a load fails with
// `loadError`, and every call is recorded. Thread-safe: the calls come from pool threads.
class FakeParakeetRuntime : public ParakeetRuntime {
public:
    struct Script {
        QString text = QStringLiteral("hello world");
        std::optional<QString> error;
        std::chrono::milliseconds delay { 0 };
        std::optional<QString> loadError;
        std::optional<QString> warmUpError; // the first transcription of each recogniser
        bool available = true;
    };

    void setScript(Script script)
    {
        const std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    template <typename F> void edit(F change)
    {
        const std::lock_guard lock(m_mutex);
        change(m_script);
    }
    Script script() const
    {
        const std::lock_guard lock(m_mutex);
        return m_script;
    }
    // The lengths of every recording transcribed, warm-ups included, in call order.
    std::vector<std::size_t> sampleCounts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sampleCounts;
    }
    std::vector<float> lastSamples() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lastSamples;
    }
    QStringList loadedFolders() const
    {
        const std::lock_guard lock(m_mutex);
        return m_loaded;
    }
    int cancelledRuns() const { return m_cancelled; }
    int running() const { return m_running; }

    bool isAvailable() const override { return script().available; }

    tl::expected<std::shared_ptr<ParakeetRecognizer>, QString> load(const ParakeetModelFiles& files) override
    {
        const Script s = script();
        {
            const std::lock_guard lock(m_mutex);
            m_loaded.append(files.encoder);
        }
        if (s.loadError)
            return tl::unexpected(*s.loadError);
        return std::make_shared<Recognizer>(*this);
    }

private:
    class Recognizer : public ParakeetRecognizer {
    public:
        explicit Recognizer(FakeParakeetRuntime& runtime)
            : m_runtime(runtime)
        {
        }
        tl::expected<QString, QString> transcribe(
            const std::vector<float>& samples, const ParakeetCancelFlag& cancel) override
        {
            const bool first = std::exchange(m_first, false);
            const Script s = m_runtime.script();
            {
                const std::lock_guard lock(m_runtime.m_mutex);
                m_runtime.m_sampleCounts.push_back(samples.size());
                m_runtime.m_lastSamples = samples;
            }
            if (first && s.warmUpError)
                return tl::unexpected(*s.warmUpError);
            ++m_runtime.m_running;
            const bool cancelled = s.delay.count() > 0 && cancel.waitFor(s.delay);
            --m_runtime.m_running;
            if (cancelled) {
                ++m_runtime.m_cancelled;
                return tl::unexpected(QStringLiteral("cancelled"));
            }
            if (s.error)
                return tl::unexpected(*s.error);
            return s.text;
        }

    private:
        FakeParakeetRuntime& m_runtime;
        bool m_first = true;
    };

    mutable std::mutex m_mutex;
    Script m_script;
    std::vector<std::size_t> m_sampleCounts;
    std::vector<float> m_lastSamples;
    QStringList m_loaded;
    std::atomic<int> m_cancelled { 0 };
    std::atomic<int> m_running { 0 };
};

// A deadline timer that fires when the test says so, on the test's thread.
class ManualDeadlineTimer {
public:
    std::optional<std::chrono::microseconds> armed;
    bool disarmed = false;

    quorvik::ParakeetDeadline::Timer timer()
    {
        return [this](std::chrono::microseconds interval, std::function<void()> fire) -> std::function<void()> {
            armed = interval;
            m_fire = std::move(fire);
            return [this] { disarmed = true; };
        };
    }
    void fire()
    {
        if (m_fire)
            std::exchange(m_fire, nullptr)();
    }

private:
    std::function<void()> m_fire;
};

} // namespace quorvik::test
