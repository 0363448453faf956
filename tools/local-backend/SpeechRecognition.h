#pragma once

#include "Linux/Speech/PocketSphinxConfig.h"
#include "Linux/Speech/PocketSphinxDecoder.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace quorvik::localbackend {

// PocketSphinx decoders for any thread: each caller takes one for as long as it
// decodes (a batch request, a live socket) and gives it back; a decoder is loaded
// only when none is free. At most `maxIdle` given back are kept for the next caller;
// the others are freed and their memory returned to the system (each is tens of MB).
class SpeechRecognition {
public:
    explicit SpeechRecognition(PocketSphinxConfig config = {}, int maxIdle = 1);

    bool isInstalled() const { return m_config.isInstalled(); }
    // A free decoder, or a new one; nothing when the model does not load.
    std::unique_ptr<PocketSphinxDecoder> take();
    void giveBack(std::unique_ptr<PocketSphinxDecoder> decoder);
    int idleDecoders();

    // The whole recording at once (blocking; for a worker thread). Empty when nothing
    // was recognised or no decoder could be had.
    QString transcribe(std::span<const qint16> samples);

    // Where the recogniser cannot be told the words to expect, the keyterms fix the
    // spelling of what it heard: a keyterm whose words were recognised (in any letter
    // case) is written as the keyterm writes them.
    static QString applyKeyterms(const QString& text, const QStringList& keyterms);

private:
    PocketSphinxConfig m_config;
    size_t m_maxIdle;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PocketSphinxDecoder>> m_free;
};

} // namespace quorvik::localbackend
