#pragma once

#include "Linux/Speech/PocketSphinxConfig.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzerError.h"

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <memory>
#include <span>

struct ps_decoder_s;

namespace quorvik {

// One loaded PocketSphinx decoder over 16 kHz 16-bit mono audio. Not thread-safe: one
// thread uses it at a time.
class PocketSphinxDecoder {
public:
    // Opens the recogniser's libraries on the first call (the failure to is this call's
    // error, as for missing model files), then the model.
    static tl::expected<std::unique_ptr<PocketSphinxDecoder>, SpeechAnalyzerError> load(
        const PocketSphinxConfig& config);
    // For tests: the library files opened, set before the first load().
    static void setLibraryNamesForTesting(const QStringList& names);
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
