/*
 * Takes the model through probing, download, load and unload. install() and load() go through
 * exclusive(), which holds the single m_work slot and starts runWork(); that runs performInstall()
 * or performLoad(), which chain download() and loadModel(), and reports its end through Work.
 * unload() does not stop a running load but raises m_generation, which loadModel() compares before
 * and after its wait. The manager may be destroyed during a wait, so a QPointer is checked before
 * members are touched again.
 */
#include "OnDevice/Parakeet/ParakeetModelManager.h"

#include "OnDevice/Parakeet/ParakeetModelFiles.h"
#include "OnDevice/Parakeet/ParakeetModelFolder.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/UserDataPaths.h"

#include <QCoroSignal>
#include <QDir>
#include <QPointer>

#include <chrono>

namespace quorvik {

// One install or load in flight; it says when it is over.
class ParakeetModelManager::Work : public QObject {
    Q_OBJECT
public:
    // Lets a caller see that the work is already over, as a signal sent before the wait began
    // would be missed.
    bool done = false;
signals:
    void finished();
};

namespace {

qint64 millisecondsBetween(ContinuousInstant from, ContinuousInstant to)
{
    // Part milliseconds are cut off, and a clock that steps back gives 0 instead of a negative
    // time.
    return std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

} // namespace

// Delegates with an empty probe and then stores the known answer, so hardwareSupported() finds a
// value and does not ask the probe.
ParakeetModelManager::ParakeetModelManager(std::optional<QString> modelsDirectory, bool hardwareSupported,
    ParakeetModelBackend backend, Clock clock, QObject* parent)
    : ParakeetModelManager(std::move(modelsDirectory), SupportProbe {}, std::move(backend), std::move(clock), parent)
{
    m_hardwareSupported = hardwareSupported;
    if (!hardwareSupported)
        m_state = ParakeetModelState::of(ParakeetModelState::Kind::unsupportedHardware);
}

ParakeetModelManager::ParakeetModelManager(std::optional<QString> modelsDirectory, SupportProbe hardwareSupported,
    ParakeetModelBackend backend, Clock clock, QObject* parent)
    : ParakeetModelStatus(parent)
    , m_state(ParakeetModelState::of(ParakeetModelState::Kind::checking))
    , m_probeSupport(std::move(hardwareSupported))
    , m_backend(std::move(backend))
    , m_clock(std::move(clock))
{
    const QString base = modelsDirectory ? *modelsDirectory : UserDataPaths::modelsDirectory();
    m_modelDirectory = QDir(base).filePath(QString::fromLatin1(ParakeetModelFiles::folderName));
    // Calling an empty std::function throws, so the default clock is put in place here.
    if (!m_clock)
        m_clock = [] { return ContinuousClock::now(); };
}

ParakeetModelManager::~ParakeetModelManager() = default;

void ParakeetModelManager::setState(ParakeetModelState state)
{
    // Stored before the signal, so a slot that reads state() at once sees the new value.
    m_state = std::move(state);
    emit stateChanged();
}

void ParakeetModelManager::setModelOnDisk(bool onDisk)
{
    m_isModelOnDisk = onDisk;
    emit isModelOnDiskChanged();
}

// Asks the probe on first use and keeps the answer; an empty probe counts as unsupported. The
// state is announced here only when the answer is first found to be negative.
bool ParakeetModelManager::hardwareSupported()
{
    if (!m_hardwareSupported) {
        m_hardwareSupported = m_probeSupport && m_probeSupport();
        if (!*m_hardwareSupported)
            setState(ParakeetModelState::of(ParakeetModelState::Kind::unsupportedHardware));
    }
    return *m_hardwareSupported;
}

bool ParakeetModelManager::modelsOnDisk() const
{
    return m_backend.modelsExist && m_backend.modelsExist(m_modelDirectory);
}

void ParakeetModelManager::refresh()
{
    using Kind = ParakeetModelState::Kind;
    if (!hardwareSupported()) {
        setState(ParakeetModelState::of(Kind::unsupportedHardware));
        return;
    }
    // Running work owns the state. Publishing an idle one during a download would also stop its
    // progress, because the relay acts only while the state is downloading.
    if (m_work)
        return;
    setModelOnDisk(modelsOnDisk());
    // A held transcriber outranks the disk: the state is ready even if the files have since gone.
    // A failure is kept only while the files are there; without them it gives way to
    // notDownloaded.
    if (m_transcriber)
        setState(ParakeetModelState::of(Kind::ready));
    else if (m_state.kind == Kind::failed && m_isModelOnDisk)
        ; // the message stays until something changes
    else
        setState(ParakeetModelState::of(m_isModelOnDisk ? Kind::downloaded : Kind::notDownloaded));
    m_log.info(QStringLiteral("Parakeet model on disk: %1"), m_isModelOnDisk);
}

QCoro::Task<bool> ParakeetModelManager::install()
{
    if (!hardwareSupported())
        co_return false;
    if (isReady())
        co_return true;
    auto running = exclusive(Operation::install);
    const bool ready = co_await running;
    co_return ready;
}

QCoro::Task<bool> ParakeetModelManager::load()
{
    if (!hardwareSupported())
        co_return false;
    if (isReady())
        co_return true;
    auto running = exclusive(Operation::load);
    const bool ready = co_await running;
    co_return ready;
}

// Waits for the slot, then runs one operation. Two install() calls at once cause one download: the
// second waits and returns true if the first made the model ready. If the first failed, the second
// goes on to run its own.
QCoro::Task<bool> ParakeetModelManager::exclusive(Operation operation)
{
    const QPointer<ParakeetModelManager> self(this);
    // A loop, since another waiter may have woken earlier and taken the slot again.
    while (m_work) {
        // This copy keeps the Work alive during the wait, as runWork() clears m_work before it
        // emits finished().
        const std::shared_ptr<Work> running = m_work;
        if (!running->done) {
            auto runningFinished = qCoro(running.get(), &Work::finished);
            co_await runningFinished;
        }
        if (!self)
            co_return false;
        if (isReady())
            co_return true;
    }
    const auto work = std::make_shared<Work>();
    // The slot is taken before the work starts, so a refresh() or load() called from a
    // stateChanged slot already finds it busy.
    m_work = work;
    fireAndForget(runWork(self, work, operation));
    // The work can end without ever suspending, for example a load with no files on disk; waiting
    // for finished() would then last forever.
    if (!work->done) {
        auto workFinished = qCoro(work.get(), &Work::finished);
        co_await workFinished;
    }
    if (!self)
        co_return false;
    co_return isReady();
}

// Static and holding its own copies of `self` and `work`, so it can still wake the waiters after
// the manager is gone.
QCoro::Task<> ParakeetModelManager::runWork(
    QPointer<ParakeetModelManager> self, std::shared_ptr<Work> work, Operation operation)
{
    if (self) {
        auto running = operation == Operation::install ? self->performInstall() : self->performLoad();
        co_await running;
    }
    // Freed before finished() is emitted, so a woken waiter finds the slot empty. The comparison
    // leaves a slot held by other work alone.
    if (self && self->m_work == work)
        self->m_work.reset();
    work->done = true;
    emit work->finished();
}

QCoro::Task<bool> ParakeetModelManager::performLoad()
{
    if (!modelsOnDisk()) {
        setModelOnDisk(false);
        setState(ParakeetModelState::of(ParakeetModelState::Kind::notDownloaded));
        co_return false;
    }
    auto loading = loadModel(m_generation);
    const bool loaded = co_await loading;
    co_return loaded;
}

QCoro::Task<bool> ParakeetModelManager::performInstall()
{
    const QPointer<ParakeetModelManager> self(this);
    // Taken before the download, so an unload() during it also prevents the load that follows.
    // With 0 here and 1 by then, loadModel(0) skips the load and settles on downloaded.
    const qint64 g = m_generation;
    if (!modelsOnDisk()) {
        auto downloading = download();
        const bool downloaded = co_await downloading;
        if (!self || !downloaded)
            co_return false;
        auto loading = loadModel(g);
        const bool loaded = co_await loading;
        co_return loaded;
    }
    auto loading = loadModel(g);
    const bool loaded = co_await loading;
    if (!self)
        co_return false;
    if (loaded)
        co_return true;
    // Only a load that failed while still wanted justifies replacing the files. After an unload()
    // the copy on disk is kept.
    if (m_generation != g || m_state.kind != ParakeetModelState::Kind::failed)
        co_return false;
    m_log.error(QStringLiteral("Parakeet model on disk failed to load — downloading a clean copy"));
    // A folder that is not what it should be is left alone; the download replaces the
    // model's files all the same.
    ParakeetModelFolder::removeSafely(m_modelDirectory);
    auto downloading = download();
    const bool downloaded = co_await downloading;
    if (!self || !downloaded)
        co_return false;
    // There is no further retry: if the fresh copy fails too, loadModel() leaves the state at
    // failed.
    auto reloading = loadModel(g);
    const bool reloaded = co_await reloading;
    co_return reloaded;
}

QCoro::Task<bool> ParakeetModelManager::download()
{
    const QPointer<ParakeetModelManager> self(this);
    setState(ParakeetModelState::downloading(0.0));
    const ContinuousInstant started = m_clock();
    const auto relay = ParakeetDownloadProgressRelay::create([self](double value) {
        // Progress only moves forward: after 0.4, a late 0.3 or a second 0.4 is dropped. The
        // negated comparison drops NaN as well, and the state test drops reports that arrive once
        // the download is over.
        if (!self || self->m_state.kind != ParakeetModelState::Kind::downloading || !(value > self->m_state.fraction))
            return;
        self->setState(ParakeetModelState::downloading(value));
    });
    m_log.info(QStringLiteral("Parakeet model download started → %1"), m_modelDirectory);
    auto downloading = m_backend.download(m_modelDirectory, relay);
    const ParakeetModelBackend::DownloadResult result = co_await downloading;
    if (!self)
        co_return false;
    if (!result) {
        m_log.error(QStringLiteral("Parakeet model download failed: %1"), result.error().description());
        // Looked up again instead of assumed false, since earlier files may still be there when
        // their removal was refused.
        setModelOnDisk(modelsOnDisk());
        setState(ParakeetModelState::failed(QString::fromUtf8(downloadFailedMessage)));
        co_return false;
    }
    // The state stays at downloading on success; loadModel() moves it on.
    setModelOnDisk(modelsOnDisk());
    const qint64 seconds = millisecondsBetween(started, m_clock()) / 1000;
    m_log.info(QStringLiteral("Parakeet model downloaded in %1 s"), seconds);
    co_return true;
}

// `g` is the generation the caller started with. A mismatch before the load skips it; a mismatch
// afterwards discards the outcome, a failure included, so no error message appears for a model
// that was unloaded meanwhile.
QCoro::Task<bool> ParakeetModelManager::loadModel(qint64 g)
{
    const QPointer<ParakeetModelManager> self(this);
    if (m_generation != g) {
        m_log.info(QStringLiteral("Parakeet model no longer wanted — skipping load"));
        settleIdleState();
        co_return false;
    }
    setState(ParakeetModelState::of(ParakeetModelState::Kind::loading));
    const ContinuousInstant started = m_clock();
    m_log.info(QStringLiteral("Parakeet model loading"));
    auto loading = m_backend.load(m_modelDirectory);
    ParakeetModelBackend::LoadResult result = co_await loading;
    if (!self)
        co_return false;
    if (!result) {
        if (m_generation != g) {
            settleIfStillLoading();
            co_return false;
        }
        m_log.error(QStringLiteral("Parakeet model load failed: %1"), result.error().description());
        setState(ParakeetModelState::failed(QString::fromUtf8(loadFailedMessage)));
        co_return false;
    }
    if (m_generation != g) {
        m_log.info(QStringLiteral("Parakeet model load finished after it was no longer wanted — discarding"));
        settleIfStillLoading();
        co_return false;
    }
    // Set before the state, because isReady() needs both and a stateChanged slot may ask for the
    // transcriber at once.
    m_transcriber = std::move(*result);
    setModelOnDisk(true);
    setState(ParakeetModelState::of(ParakeetModelState::Kind::ready));
    m_log.info(QStringLiteral("⏱ Parakeet model ready in %1 ms"), millisecondsBetween(started, m_clock()));
    co_return true;
}

// Picks the resting state from what is held and what is on disk. Unlike refresh(), it does not
// keep a failure message.
void ParakeetModelManager::settleIdleState()
{
    using Kind = ParakeetModelState::Kind;
    setModelOnDisk(modelsOnDisk());
    if (m_transcriber)
        setState(ParakeetModelState::of(Kind::ready));
    else
        setState(ParakeetModelState::of(m_isModelOnDisk ? Kind::downloaded : Kind::notDownloaded));
}

// unload() has usually settled the state already; anything other than loading was set since and
// must not be overwritten.
void ParakeetModelManager::settleIfStillLoading()
{
    if (m_state.kind == ParakeetModelState::Kind::loading)
        settleIdleState();
}

// During a download the state is left as it is, and the raised generation makes the later load
// give up. Anyone holding a copy of the transcriber pointer can go on using it.
void ParakeetModelManager::unload()
{
    ++m_generation;
    // Clears the member before the state is announced, while this local keeps the object alive
    // until the function ends.
    const auto dropped = std::exchange(m_transcriber, nullptr);
    if (m_state.kind == ParakeetModelState::Kind::loading || m_state.kind == ParakeetModelState::Kind::ready)
        settleIdleState();
    if (dropped)
        m_log.info(QStringLiteral("Parakeet model unloaded"));
}

} // namespace quorvik

#include "ParakeetModelManager.moc"
