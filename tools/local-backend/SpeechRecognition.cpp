/*
 * Lends out speech decoders, runs whole recordings through them, and corrects the spelling of
 * known terms in the text. The mutex guards only the list of free decoders; a decoder that was
 * taken belongs to its caller until it is given back, so decoding itself needs no lock.
 */
#include "SpeechRecognition.h"

#include <QRegularExpression>

#include <malloc.h>

namespace quorvik::localbackend {

// A negative count becomes 0 before the conversion, since as an unsigned size it would turn into a
// huge limit.
SpeechRecognition::SpeechRecognition(PocketSphinxConfig config, int maxIdle)
    : m_config(std::move(config))
    , m_maxIdle(size_t(std::max(maxIdle, 0)))
{
}

std::unique_ptr<PocketSphinxDecoder> SpeechRecognition::take()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            auto decoder = std::move(m_free.back());
            m_free.pop_back();
            return decoder;
        }
    }
    // Loading happens after the lock is released, so other threads can take or give back decoders
    // meanwhile.
    auto loaded = PocketSphinxDecoder::load(m_config);
    if (!loaded)
        return nullptr;
    return std::move(*loaded);
}

void SpeechRecognition::giveBack(std::unique_ptr<PocketSphinxDecoder> decoder)
{
    if (!decoder)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_free.size() < m_maxIdle) {
            m_free.push_back(std::move(decoder));
            return;
        }
    }
    // Reached only when the list is full, or when the limit is 0. The decoder is freed outside the
    // lock, and before the trim, so that its pages can go back too.
    decoder.reset();
    // The allocator keeps freed pages for the process unless told otherwise.
    ::malloc_trim(0);
}

int SpeechRecognition::idleDecoders()
{
    std::lock_guard lock(m_mutex);
    return int(m_free.size());
}

QString SpeechRecognition::transcribe(std::span<const qint16> samples)
{
    auto decoder = take();
    if (!decoder)
        return {};
    QString text;
    if (decoder->startUtterance()) {
        constexpr size_t step = 4096;
        bool ok = true;
        // Feeds blocks of 4096 samples, the last one shorter: 10000 samples go in as 4096, 4096
        // and 1808.
        for (size_t at = 0; ok && at < samples.size(); at += step)
            ok = decoder->process(samples.subspan(at, std::min(step, samples.size() - at)));
        // The utterance is ended even after a failed block, because that call stands first in the
        // condition; the decoder then goes back without an open utterance.
        if (decoder->endUtterance() && ok)
            text = decoder->hypothesis().simplified();
    }
    giveBack(std::move(decoder));
    return text;
}

QString SpeechRecognition::applyKeyterms(const QString& text, const QStringList& keyterms)
{
    QString result = text;
    for (const QString& term : keyterms) {
        const QStringList words = term.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QStringList escaped;
        for (const QString& word : words)
            escaped.append(QRegularExpression::escape(word));
        // Any run of white space may separate the words, and the look-arounds keep a term from
        // matching inside a longer word: "art" leaves "start" alone. The Unicode option makes that
        // hold for accented letters as well.
        const QRegularExpression pattern(
            QStringLiteral("(?<![\\w'])") + escaped.join(QStringLiteral("\\s+")) + QStringLiteral("(?![\\w'])"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (pattern.isValid())
            result.replace(pattern, words.join(u' '));
    }
    return result;
}

} // namespace quorvik::localbackend
