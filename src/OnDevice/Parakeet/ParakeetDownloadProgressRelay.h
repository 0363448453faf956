#pragma once

#include "Utilities/ContinuousClock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvik {

// One report of the model download, as the downloader makes it on its own threads.
// The transfer reports its bytes as an overall fraction from 0 to 0.5 (the relay doubles
// it); checking and unpacking the archive afterwards is the `compiling` phase.
struct ParakeetDownloadProgress {
    enum class Phase { listing, downloading, compiling };
    Phase phase = Phase::listing;
    double overallFraction = 0;
    int filesDone = 0;
    int filesTotal = 0;
};

// Turns the download's irregular reports, from any thread, into a never-decreasing series
// of fractions from 0 to 1 for one closure on the main thread: at most one delivery
// queued at a time, at most one started per 100 ms, except the final 1.0. One relay per
// download attempt; it stays alive while a queued delivery is still to run.
class ParakeetDownloadProgressRelay : public std::enable_shared_from_this<ParakeetDownloadProgressRelay> {
public:
    using Publish = std::function<void(double)>;
    using Clock = std::function<ContinuousInstant()>;

    static constexpr std::chrono::milliseconds minimumGap { 100 };

    // `publish` runs on the main thread only.
    static std::shared_ptr<ParakeetDownloadProgressRelay> create(Publish publish, Clock clock = {});

    // What the downloader calls; it holds the relay.
    std::function<void(const ParakeetDownloadProgress&)> handler();

    // Twice the overall fraction, clamped to 0 ... 1; not a number is 0.
    static double downloadFraction(double overallFraction);

private:
    ParakeetDownloadProgressRelay(Publish publish, Clock clock);
    void submit(double value);

    struct State {
        double highWater = 0;
        bool hopQueued = false;
        std::optional<ContinuousInstant> lastHop;
    };

    const Publish m_publish;
    const Clock m_clock;
    std::mutex m_mutex;
    State m_state;
};

} // namespace quorvik
