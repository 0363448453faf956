/*
 * Opens the sherpa-onnx shared library at run time, checks it, and makes Parakeet recognisers from
 * it. The public queries and load all go through open, which runs openOnce a single time; that
 * leaves either an opened library or a reason why there is none. load fills the library's
 * configuration and wraps the recogniser it gets back. That wrapper shares ownership of the
 * library, so its function pointers stay valid even after the runtime object is gone.
 */
#include "Linux/Speech/SherpaOnnxRuntime.h"

#include "BuildSettings.h"
#include "Config/AppConstants.h"
#include "Linux/Speech/SherpaOnnxCApi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace quorvik {

// The opened library and the functions taken from it; it stays open while any
// recogniser made from it lives.
struct SherpaOnnxRuntime::Library {
    void* handle = nullptr;
    QString version;
    sherpa::CreateOfflineRecognizer createRecognizer = nullptr;
    sherpa::DestroyOfflineRecognizer destroyRecognizer = nullptr;
    sherpa::CreateOfflineStream createStream = nullptr;
    sherpa::DestroyOfflineStream destroyStream = nullptr;
    sherpa::AcceptWaveformOffline acceptWaveform = nullptr;
    sherpa::DecodeOfflineStream decode = nullptr;
    sherpa::GetOfflineStreamResult result = nullptr;
    sherpa::DestroyOfflineRecognizerResult destroyResult = nullptr;

    // Also closes a library that openOnce turns down: its early returns drop the last reference.
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
};

namespace {

// Looks up one function by its exported name and stores it with the type the caller declared. The
// cast checks nothing, so the declared signature has to match the library's. False when the name
// is missing.
template <typename F> bool take(void* handle, const char* name, F& into)
{
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

// One loaded model. It owns the recogniser handle and holds a share of the library the handle came
// from.
class SherpaOnnxRecognizer : public ParakeetRecognizer {
public:
    SherpaOnnxRecognizer(
        std::shared_ptr<SherpaOnnxRuntime::Library> library, const sherpa::OfflineRecognizer* recognizer)
        : m_library(std::move(library))
        , m_recognizer(recognizer)
    {
    }
    // The body runs before the members are destroyed, so the library is still open when its
    // function is called.
    ~SherpaOnnxRecognizer() override { m_library->destroyRecognizer(m_recognizer); }

    // Runs one recording through a stream of its own: create, feed the samples, decode, read the
    // result, free. Cancelling is looked at before the stream is made and again before decoding;
    // once decode has begun it runs to its end.
    tl::expected<QString, QString> transcribe(
        const std::vector<float>& samples, const ParakeetCancelFlag& cancel) override
    {
        if (cancel.isCancelled())
            return tl::unexpected(QStringLiteral("cancelled"));
        // The library takes the count as a 32-bit integer, so a larger size would not survive the
        // cast below. At 16000 samples a second the limit of 2147483647 is about 37 hours.
        if (samples.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
            return tl::unexpected(QStringLiteral("the recording is too long"));
        // A fresh stream is a fresh decoder state: nothing carries over between calls.
        const sherpa::OfflineStream* stream = m_library->createStream(m_recognizer);
        if (!stream)
            return tl::unexpected(QStringLiteral("the speech library could not start a stream"));
        // The samples have to be mono floats at 16 kHz already: the rate is stated here, not
        // measured.
        m_library->acceptWaveform(stream, 16000, samples.data(), std::int32_t(samples.size()));
        if (cancel.isCancelled()) {
            m_library->destroyStream(stream);
            return tl::unexpected(QStringLiteral("cancelled"));
        }
        m_library->decode(m_recognizer, stream);
        const sherpa::OfflineRecognizerResult* result = m_library->result(stream);
        QString text;
        // The text belongs to the result, so it is copied into a QString before the result is
        // destroyed.
        if (result && result->text)
            text = QString::fromUtf8(result->text);
        if (result)
            m_library->destroyResult(result);
        m_library->destroyStream(stream);
        // Tested only after the stream is freed, so that this failure releases it too. A result
        // without text is no failure and gives an empty string.
        if (!result)
            return tl::unexpected(QStringLiteral("the speech library gave no result"));
        return text;
    }

private:
    std::shared_ptr<SherpaOnnxRuntime::Library> m_library;
    const sherpa::OfflineRecognizer* m_recognizer;
};

} // namespace

QString SherpaOnnxRuntime::defaultFolder()
{
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("sherpa-onnx"));
    // Looks for the library file itself: a "sherpa-onnx" folder without it does not hide the
    // installed one.
    if (QFileInfo::exists(QDir(beside).filePath(QString::fromLatin1(libraryName))))
        return beside;
    return QDir(AppConstants::privateLibraryFolder()).filePath(QStringLiteral("sherpa-onnx"));
}

QString SherpaOnnxRuntime::pinnedVersion()
{
    return QString::fromLatin1(build::kSherpaOnnxVersion);
}

SherpaOnnxRuntime::SherpaOnnxRuntime() = default;
SherpaOnnxRuntime::~SherpaOnnxRuntime() = default;

std::shared_ptr<SherpaOnnxRuntime> SherpaOnnxRuntime::probe(const QString& folder, const QString& version)
{
    // The constructor is private, which std::make_shared could not reach. Nothing is opened here;
    // only the folder and the expected version are noted.
    std::shared_ptr<SherpaOnnxRuntime> runtime(new SherpaOnnxRuntime);
    runtime->m_folder = folder;
    runtime->m_version = version;
    return runtime;
}

void SherpaOnnxRuntime::open() const
{
    // Callers on other threads wait here until the first one has finished, so afterwards they can
    // read the library and the reason without a lock.
    std::call_once(m_opened, [this] { openOnce(); });
}

// Goes from the cheapest check to the last: the file exists, it opens, it has the functions, it
// reports the expected version. A failed step records its reason, logs it and returns with
// m_library still null. There is no second try, so a library installed later is not noticed by
// this object.
void SherpaOnnxRuntime::openOnce() const
{
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(libraryName));
    if (!QFileInfo(path).isFile()) {
        m_unavailableReason = QStringLiteral("the speech library is not installed");
        m_log.notice(QStringLiteral("Parakeet unavailable: %1"), m_unavailableReason);
        return;
    }
    auto library = std::make_shared<Library>();
    // Local: its symbols never stand in for anyone else's.
    library->handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        // dlerror may return null, and its text is only valid until a later dl call, so it is
        // copied at once.
        const char* why = dlerror();
        m_unavailableReason = QStringLiteral("the speech library did not open (%1)")
                                  .arg(why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown"));
        m_log.notice(QStringLiteral("Parakeet unavailable: %1"), m_unavailableReason);
        return;
    }
    sherpa::GetVersionStr getVersion = nullptr;
    // The chain stops at the first missing function. The library object is not published yet, so a
    // half-filled set of pointers is never used.
    const bool complete = take(library->handle, "SherpaOnnxGetVersionStr", getVersion)
        && take(library->handle, "SherpaOnnxCreateOfflineRecognizer", library->createRecognizer)
        && take(library->handle, "SherpaOnnxDestroyOfflineRecognizer", library->destroyRecognizer)
        && take(library->handle, "SherpaOnnxCreateOfflineStream", library->createStream)
        && take(library->handle, "SherpaOnnxDestroyOfflineStream", library->destroyStream)
        && take(library->handle, "SherpaOnnxAcceptWaveformOffline", library->acceptWaveform)
        && take(library->handle, "SherpaOnnxDecodeOfflineStream", library->decode)
        && take(library->handle, "SherpaOnnxGetOfflineStreamResult", library->result)
        && take(library->handle, "SherpaOnnxDestroyOfflineRecognizerResult", library->destroyResult);
    if (!complete) {
        m_unavailableReason = QStringLiteral("the speech library lacks a function");
        m_log.notice(QStringLiteral("Parakeet unavailable: %1"), m_unavailableReason);
        return;
    }
    // Must be settled before a configuration is passed in: the struct layouts are declared for one
    // version, and another could read the fields at other offsets. A null answer counts as an
    // empty version.
    const char* reported = getVersion();
    library->version = reported ? QString::fromUtf8(reported) : QString();
    if (library->version != m_version) {
        m_unavailableReason
            = QStringLiteral("the speech library is version %1, not %2").arg(library->version, m_version);
        m_log.notice(QStringLiteral("Parakeet unavailable: %1"), m_unavailableReason);
        return;
    }
    // Published last, so a non-null m_library means complete and of the expected version.
    m_library = std::move(library);
    m_log.info(QStringLiteral("Speech library %1 ready for Parakeet"), m_version);
}

bool SherpaOnnxRuntime::isAvailable() const
{
    open();
    return bool(m_library);
}

QString SherpaOnnxRuntime::unavailableReason() const
{
    open();
    return m_unavailableReason;
}

QString SherpaOnnxRuntime::version() const
{
    open();
    return m_library ? m_library->version : QString();
}

tl::expected<std::shared_ptr<ParakeetRecognizer>, QString> SherpaOnnxRuntime::load(const ParakeetModelFiles& files)
{
    open();
    if (!m_library)
        return tl::unexpected(m_unavailableReason);
    // The configuration holds bare pointers into these arrays, so they have to live until
    // createRecognizer has returned.
    const QByteArray encoder = QFile::encodeName(files.encoder);
    const QByteArray decoder = QFile::encodeName(files.decoder);
    const QByteArray joiner = QFile::encodeName(files.joiner);
    const QByteArray tokens = QFile::encodeName(files.tokens);

    // The braces zero the whole struct, which leaves the model blocks not set below switched off.
    sherpa::OfflineRecognizerConfig config {};
    config.feature = { 16000, 80 };
    config.model.transducer = { encoder.constData(), decoder.constData(), joiner.constData() };
    config.model.tokens = tokens.constData();
    // Half the processor's threads, between 1 and 4: 1 thread gives 0 and is raised to 1, 6 give
    // 3, 16 give 8 and are cut to 4.
    config.model.numThreads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    config.model.provider = "cpu";
    config.model.modelType = "nemo_transducer";
    config.decodingMethod = "greedy_search";
    config.maxActivePaths = 4;

    const sherpa::OfflineRecognizer* recognizer = m_library->createRecognizer(&config);
    if (!recognizer)
        return tl::unexpected(QStringLiteral("the speech library refused the model files"));
    return std::make_shared<SherpaOnnxRecognizer>(m_library, recognizer);
}

} // namespace quorvik
