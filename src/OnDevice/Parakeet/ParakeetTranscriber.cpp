/*
 * Wraps a recogniser so that callers can share it: load() creates and warms it up, and
 * transcribe() pads short input and lets one call through at a time.
 */
#include "OnDevice/Parakeet/ParakeetTranscriber.h"

namespace quorvik {

ParakeetTranscriber::ParakeetTranscriber(std::shared_ptr<ParakeetRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
{
}

tl::expected<std::shared_ptr<ParakeetTranscriber>, QString> ParakeetTranscriber::load(
    ParakeetRuntime& runtime, const ParakeetModelFiles& files)
{
    auto recognizer = runtime.load(files);
    if (!recognizer)
        return tl::unexpected(recognizer.error());
    auto transcriber = std::make_shared<ParakeetTranscriber>(std::move(*recognizer));
    transcriber->warmUp();
    return transcriber;
}

tl::expected<QString, QString> ParakeetTranscriber::transcribe(
    std::vector<float> samples, const ParakeetCancelFlag& cancel) const
{
    // `samples` is the call's own copy, so padding leaves the caller's data alone; 4,000 samples
    // gain 800 zeros.
    if (samples.size() < minimumSamples)
        samples.resize(minimumSamples, 0.0f);
    // Held for the whole library call; a queued caller's `cancel` goes unread until its turn
    // comes.
    const std::lock_guard turn(m_turn);
    return m_recognizer->transcribe(samples, cancel);
}

void ParakeetTranscriber::warmUp() const
{
    // Pays the model's first-use cost before the first capture; the text and any
    // failure are of no interest.
    [[maybe_unused]] const auto ignored = transcribe(std::vector<float>(warmUpSamples, 0.0f));
}

} // namespace quorvik
