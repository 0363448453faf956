/*
 * Wraps the PocketSphinx C library behind one decoder object. `load` checks the files, opens the
 * libraries, fills the function pointers and builds the decoder; the other methods call through
 * those pointers, which are null until then. An utterance is started, fed with samples and ended,
 * and its hypothesis can be read during or after it. Built without the library, `load` returns an
 * error and the remaining methods are stubs.
 */
#include "Linux/Speech/PocketSphinxDecoder.h"

#ifdef QUORVIK_HAS_POCKETSPHINX
#include "Utilities/RuntimeLibraries.h"

#include <pocketsphinx.h>
#endif

#include <QFileInfo>

namespace quorvik {

#ifdef QUORVIK_HAS_POCKETSPHINX

// The recogniser's libraries are opened by the first decoder, not linked: most launches
// never use this engine. Inside this namespace each name below is a pointer of the
// library function's own name and type.
#define QUORVIK_POCKETSPHINX_FUNCTIONS(X)                                                                              \
    X(cmd_ln_free_r)                                                                                                   \
    X(cmd_ln_init)                                                                                                     \
    X(ps_args)                                                                                                         \
    X(ps_end_utt)                                                                                                      \
    X(ps_free)                                                                                                         \
    X(ps_get_hyp)                                                                                                      \
    X(ps_get_in_speech)                                                                                                \
    X(ps_init)                                                                                                         \
    X(ps_process_raw)                                                                                                  \
    X(ps_start_utt)

namespace {

// For `ps_free` this gives `decltype(&::ps_free) ps_free = nullptr;`. The `::` takes the type from
// the header's declaration, so a signature change there carries over by itself.
#define QUORVIK_POCKETSPHINX_POINTER(name) decltype(&::name) name = nullptr;
QUORVIK_POCKETSPHINX_FUNCTIONS(QUORVIK_POCKETSPHINX_POINTER)
#undef QUORVIK_POCKETSPHINX_POINTER

RuntimeLibraries& pocketSphinxLibraries()
{
    // One set for the whole process, so names replaced by a test are the ones that
    // `openPocketSphinx` later opens.
    static RuntimeLibraries set(
        { QStringLiteral(QUORVIK_SPHINXBASE_SONAME), QStringLiteral(QUORVIK_POCKETSPHINX_SONAME) });
    return set;
}

tl::expected<void, QString> openPocketSphinx()
{
    return pocketSphinxLibraries().open([](const RuntimeLibraries& from) {
        QStringList missing;
// Expands to `from.take(ps_free, "ps_free", missing);` and so on. A function added to the list
// above thus gets both its pointer and its lookup.
#define QUORVIK_POCKETSPHINX_TAKE(fn) from.take(fn, #fn, missing);
        QUORVIK_POCKETSPHINX_FUNCTIONS(QUORVIK_POCKETSPHINX_TAKE)
#undef QUORVIK_POCKETSPHINX_TAKE
        return missing;
    });
}

} // namespace

void PocketSphinxDecoder::setLibraryNamesForTesting(const QStringList& names)
{
    pocketSphinxLibraries().setNames(names);
}

tl::expected<std::unique_ptr<PocketSphinxDecoder>, SpeechAnalyzerError> PocketSphinxDecoder::load(
    const PocketSphinxConfig& config)
{
    // The files are checked before the libraries, so a missing model is reported without opening
    // them.
    if (!config.isInstalled())
        return tl::unexpected(SpeechAnalyzerError::modelUnavailable(QStringLiteral("the model files are missing")));
    if (!config.grammarFile.isEmpty() && !QFileInfo(config.grammarFile).isFile())
        return tl::unexpected(SpeechAnalyzerError::modelUnavailable(QStringLiteral("the grammar file is missing")));
    if (const auto opened = openPocketSphinx(); !opened)
        return tl::unexpected(SpeechAnalyzerError::modelUnavailable(
            QStringLiteral("the speech recogniser could not be loaded (%1)").arg(opened.error())));
    // The C library takes paths as bytes in the file system's encoding; these locals keep the
    // bytes alive through the call below.
    const QByteArray hmm = QFile::encodeName(config.acousticModel());
    const QByteArray dict = QFile::encodeName(config.dictionary());
    const QByteArray lm = QFile::encodeName(config.languageModel());
    // An empty path gives an empty array, which picks the language model below; otherwise the
    // grammar takes its place. The closing null pointer in either call ends the variable argument
    // list.
    const QByteArray grammar = QFile::encodeName(config.grammarFile);
    // The decoder's own chatter goes nowhere; what matters is logged by the capture.
    cmd_ln_t* arguments = grammar.isEmpty()
        ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
            dict.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr)
        : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-jsgf", grammar.constData(), "-dict",
            dict.constData(), "-logfn", "/dev/null", "-samprate", "16000", nullptr);
    if (!arguments)
        return tl::unexpected(SpeechAnalyzerError::modelUnavailable(QStringLiteral("the configuration was refused")));
    // The arguments are released before the result is tested, so success and failure both give up
    // this function's reference.
    ps_decoder_t* decoder = ps_init(arguments);
    cmd_ln_free_r(arguments); // the decoder keeps its own reference
    if (!decoder)
        return tl::unexpected(SpeechAnalyzerError::modelUnavailable(QStringLiteral("the decoder did not load")));
    // The constructor is private, so `std::make_unique` could not reach it.
    return std::unique_ptr<PocketSphinxDecoder>(new PocketSphinxDecoder(decoder));
}

PocketSphinxDecoder::PocketSphinxDecoder(ps_decoder_s* decoder)
    : m_decoder(decoder)
{
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    // The object owns the decoder and frees it once; copying is deleted for that reason.
    ps_free(m_decoder);
}

bool PocketSphinxDecoder::startUtterance()
{
    return ps_start_utt(m_decoder) >= 0;
}

bool PocketSphinxDecoder::process(std::span<const qint16> samples)
{
    // The length counts samples, not bytes: 100 ms at 16 kHz is 1600. The first FALSE searches at
    // once, so a hypothesis is available after each chunk; the second says that this is only part
    // of an utterance.
    return ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE) >= 0;
}

bool PocketSphinxDecoder::endUtterance()
{
    return ps_end_utt(m_decoder) >= 0;
}

QString PocketSphinxDecoder::hypothesis()
{
    // The text belongs to the decoder and may change with later calls, so it is copied. Null means
    // no hypothesis; the null argument leaves out the score.
    const char* text = ps_get_hyp(m_decoder, nullptr);
    return text ? QString::fromUtf8(text) : QString();
}

bool PocketSphinxDecoder::inSpeech()
{
    return ps_get_in_speech(m_decoder) != 0;
}

#else

// No decoder is ever created in this build, so callers need no conditional code of their own: they
// meet the same error kind as for missing model files.
tl::expected<std::unique_ptr<PocketSphinxDecoder>, SpeechAnalyzerError> PocketSphinxDecoder::load(
    const PocketSphinxConfig&)
{
    return tl::unexpected(SpeechAnalyzerError::modelUnavailable(QStringLiteral("built without PocketSphinx")));
}

void PocketSphinxDecoder::setLibraryNamesForTesting(const QStringList&) { }

PocketSphinxDecoder::PocketSphinxDecoder(ps_decoder_s* decoder)
    : m_decoder(decoder)
{
}

PocketSphinxDecoder::~PocketSphinxDecoder() = default;
// These stubs exist to satisfy the linker and report failure, no words and no speech.
bool PocketSphinxDecoder::startUtterance()
{
    return false;
}
bool PocketSphinxDecoder::process(std::span<const qint16>)
{
    return false;
}
bool PocketSphinxDecoder::endUtterance()
{
    return false;
}
QString PocketSphinxDecoder::hypothesis()
{
    return {};
}
bool PocketSphinxDecoder::inSpeech()
{
    return false;
}

#endif

} // namespace quorvik
