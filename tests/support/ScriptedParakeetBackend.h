#pragma once

#include "OnDevice/Parakeet/ParakeetModelBackend.h"
#include "support/FakeParakeetRuntime.h"

#include <QCoroSignal>
#include <QObject>

namespace quorvik::test {

// The model's three operations as the test scripts them: the files are there or not,
// a download or load answers at once or when released, with success or an error.
class ScriptedParakeetBackend : public QObject {
    Q_OBJECT
public:
    bool onDisk = false;
    bool holdDownload = false;
    bool holdLoad = false;
    bool downloadSucceeds = true;
    QList<bool> loadOutcomes; // one per load, in order; success once used up
    int existChecks = 0;
    int downloads = 0;
    int loads = 0;
    std::shared_ptr<ParakeetDownloadProgressRelay> relay;
    FakeParakeetRuntime runtime;

    ParakeetModelBackend backend()
    {
        ParakeetModelBackend b;
        b.modelsExist = [this](const QString&) {
            ++existChecks;
            return onDisk;
        };
        b.download = [this](QString, std::shared_ptr<ParakeetDownloadProgressRelay> r) { return download(r); };
        b.load = [this](QString) { return load(); };
        return b;
    }
    QCoro::Task<ParakeetModelBackend::DownloadResult> download(std::shared_ptr<ParakeetDownloadProgressRelay> r)
    {
        ++downloads;
        relay = r;
        if (holdDownload)
            co_await qCoro(this, &ScriptedParakeetBackend::releaseDownload);
        if (!downloadSucceeds)
            co_return tl::unexpected(
                ParakeetModelError { ParakeetModelError::Kind::network, QStringLiteral("offline") });
        onDisk = true;
        co_return ParakeetModelBackend::DownloadResult {};
    }
    QCoro::Task<ParakeetModelBackend::LoadResult> load()
    {
        const int index = loads++;
        if (holdLoad)
            co_await qCoro(this, &ScriptedParakeetBackend::releaseLoad);
        if (index < loadOutcomes.size() && !loadOutcomes[index])
            co_return tl::unexpected(
                ParakeetModelError { ParakeetModelError::Kind::damagedFiles, QStringLiteral("x") });
        auto recognizer = runtime.load(ParakeetModelFiles::in(QStringLiteral("/m")));
        co_return std::make_shared<ParakeetTranscriber>(*recognizer);
    }

signals:
    void releaseDownload();
    void releaseLoad();
};

} // namespace quorvik::test
