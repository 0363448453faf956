#pragma once

#include "Logging/Logger.h"
#include "OnDevice/OnDeviceModelStatus.h"
#include "OnDevice/Parakeet/ParakeetModelBackend.h"
#include "OnDevice/Parakeet/ParakeetModelState.h"
#include "Utilities/ContinuousClock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

// Owns the local Parakeet model for the whole process: whether its files are on disk,
// downloading them with progress, loading them into the one transcriber and dropping it
// again. One install or load runs at a time (the others wait for it); `unload()`
// outdates a load still running, whose result is then thrown away. Every assignment of
// the state or the on-disk flag is announced, equal or not. Main thread only.
class ParakeetModelManager : public ParakeetModelStatus {
    Q_OBJECT
    Q_PROPERTY(bool isModelOnDisk READ isModelOnDisk NOTIFY isModelOnDiskChanged)
public:
    static constexpr char downloadFailedMessage[]
        = "The Parakeet model didn't download. Check your connection and try again.";
    static constexpr char loadFailedMessage[] = "The Parakeet model couldn't load. Try again to re-download it.";

    using Clock = std::function<ContinuousInstant()>;
    // Whether the speech library runs here.
    using SupportProbe = std::function<bool()>;

    // `modelsDirectory` is the folder holding the model's folder (UserDataPaths'
    // Models folder when absent). Touches no file. The probe is asked once, by the first
    // refresh, install or load, never here: until then the state is `checking`.
    ParakeetModelManager(std::optional<QString> modelsDirectory, SupportProbe hardwareSupported,
        ParakeetModelBackend backend, Clock clock = {}, QObject* parent = nullptr);
    // The support already known.
    ParakeetModelManager(std::optional<QString> modelsDirectory, bool hardwareSupported, ParakeetModelBackend backend,
        Clock clock = {}, QObject* parent = nullptr);
    ~ParakeetModelManager() override;

    ParakeetModelState state() const { return m_state; }
    bool isModelOnDisk() const { return m_isModelOnDisk; }
    std::shared_ptr<ParakeetTranscriber> transcriber() const { return m_transcriber; }
    QString modelDirectory() const { return m_modelDirectory; }
    qint64 generation() const { return m_generation; }

    bool isReady() const override { return m_state.isReady() && m_transcriber; }
    bool hasTranscriber() const override { return bool(m_transcriber); }
    std::shared_ptr<ParakeetTranscriber> loadedTranscriber() const override { return m_transcriber; }

    // Looks at the files again and publishes the matching state; nothing while an
    // install or load runs.
    void refresh();
    // Ready afterwards, downloading first when needed (a copy on disk that fails to
    // load is replaced by one clean download).
    QCoro::Task<bool> install();
    // Ready afterwards, from the files on disk only.
    QCoro::Task<bool> load();
    void unload();

signals:
    void isModelOnDiskChanged();

private:
    enum class Operation { install, load };
    class Work;

    QCoro::Task<bool> exclusive(Operation operation);
    static QCoro::Task<> runWork(QPointer<ParakeetModelManager> self, std::shared_ptr<Work> work, Operation operation);
    QCoro::Task<bool> performInstall();
    QCoro::Task<bool> performLoad();
    QCoro::Task<bool> download();
    QCoro::Task<bool> loadModel(qint64 generation);
    void settleIdleState();
    void settleIfStillLoading();
    bool modelsOnDisk() const;
    bool hardwareSupported();
    void setState(ParakeetModelState state);
    void setModelOnDisk(bool onDisk);

    const Logger m_log { LogCategory::parakeetModel };
    ParakeetModelState m_state;
    bool m_isModelOnDisk = false;
    std::shared_ptr<ParakeetTranscriber> m_transcriber;
    QString m_modelDirectory;
    std::optional<bool> m_hardwareSupported;
    SupportProbe m_probeSupport;
    ParakeetModelBackend m_backend;
    Clock m_clock;
    std::shared_ptr<Work> m_work;
    qint64 m_generation = 0;
};

} // namespace quorvik
