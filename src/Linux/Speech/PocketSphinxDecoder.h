#pragma once

#include "Linux/Speech/PocketSphinxConfig.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzerError.h"

#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <span>

struct ps_decoder_s;

namespace quorvik {

// One loaded PocketSphinx decoder over 16 kHz 16-bit mono audio. Not thread-safe: one
// thread uses it at a time.
class PocketSphinxDecoder {
public:
    static tl::expected<std::unique_ptr<PocketSphinxDecoder>, SpeechAnalyzerError> load(
        const PocketSphinxConfig& config);
    ~PocketSphinxDecoder();

    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    [[nodiscard]] bool startUtterance();
    [[nodiscard]] bool process(std::span<const qint16> samples);
    [[nodiscard]] bool endUtterance();
    // The best guess of the current (or just ended) utterance; empty when none.
    QString hypothesis();
    bool inSpeech();

private:
    explicit PocketSphinxDecoder(ps_decoder_s* decoder);
    ps_decoder_s* m_decoder;
};

} // namespace quorvik
