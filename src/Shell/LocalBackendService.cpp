/*
 * Finds or starts the local backend and remembers whether this program has to stop it.
 * ensureRunning reads the recorded process id, asks the runner whether a backend answers, and then
 * takes it over, uses it without owning it, or starts a new one. m_owned holds a process id only
 * after a takeover or a start, and stop acts on nothing else. The JSON record carries that id to
 * the next run, in case this one ends without calling stop.
 */
#include "Shell/LocalBackendService.h"

#include "Logging/Logger.h"
#include "Shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorvik {

namespace {

const Logger& localBackendLog()
{
    static const Logger log(LogCategory::localBackend);
    return log;
}

} // namespace

quint16 LocalBackendService::configuredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("QUORVIK_LOCAL_BACKEND_PORT").toUInt(&ok);
    // Unset, non-numeric, zero or too large values give the default port: 70000 parses, but fails
    // the upper bound that keeps the cast to quint16 from wrapping.
    return ok && port > 0 && port <= 65535 ? quint16(port) : defaultPort;
}

QString LocalBackendService::defaultRecordFolder()
{
    return SingleInstance::defaultFolder();
}

QUrl LocalBackendService::urlOf(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port));
}

LocalBackendService::LocalBackendService(LocalBackendRunner& runner, quint16 port, QString recordFolder)
    : m_runner(runner)
    , m_port(port)
    , m_recordFolder(std::move(recordFolder))
{
}

LocalBackendService::~LocalBackendService()
{
    stop();
}

QString LocalBackendService::recordPath() const
{
    // The port is part of the name, so runs on different ports keep separate records.
    return QDir(m_recordFolder).filePath(QStringLiteral("local-backend-%1.json").arg(m_port));
}

tl::expected<QUrl, LocalBackendError> LocalBackendService::ensureRunning()
{
    const QUrl url = urlOf(m_port);
    if (m_owned)
        return url;
    const std::optional<qint64> recorded = recordedProcess();
    if (m_runner.answers(m_port)) {
        // Answering on the port is not enough to own the backend: the recorded process must also
        // still be a local backend. Otherwise m_owned stays empty and stop leaves the backend
        // running.
        if (recorded && m_runner.isLocalBackend(*recorded)) {
            m_owned = recorded;
            localBackendLog().info("Using the local backend at %1 that an earlier start left running (pid %2)",
                Public(url.toString()), *recorded);
        } else {
            if (recorded)
                forgetRecord();
            localBackendLog().info(
                "Using the local backend already running at %1 (not started by Quorvik: left running at quit)",
                Public(url.toString()));
        }
        return url;
    }
    // A record of a backend that no longer answers is stale.
    if (recorded)
        forgetRecord();
    const auto started = m_runner.start(m_port);
    if (!started) {
        localBackendLog().error("The local backend did not start (%1): %2", Public(started.error().logCode()),
            Public(started.error().detail));
        return tl::unexpected(started.error());
    }
    // Owned before it is recorded, so a failed write still lets stop end the process; only a later
    // run would not recognise it.
    m_owned = *started;
    if (!record(*started))
        localBackendLog().notice("Could not record the local backend's process in %1", Public(m_recordFolder));
    localBackendLog().info("Started the local backend at %1 (pid %2)", Public(url.toString()), *started);
    return url;
}

void LocalBackendService::stop()
{
    if (!m_owned)
        return;
    const qint64 pid = *m_owned;
    // Cleared first, so a second call, such as the destructor's after an explicit stop, returns at
    // the check above.
    m_owned.reset();
    m_runner.stop(pid);
    // The record goes only if it still names this process. A missing or unreadable one gives an
    // empty optional, which never equals a pid.
    if (recordedProcess() == pid)
        forgetRecord();
    localBackendLog().info("Stopped the local backend (pid %1)", pid);
}

std::optional<qint64> LocalBackendService::recordedProcess() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    const qint64 pid = object.value(QStringLiteral("pid")).toInteger();
    // Broken JSON or a missing field reads as 0 and is refused here. Pid 1 is the init process,
    // and zero or less names no single process.
    if (object.value(QStringLiteral("port")).toInteger() != m_port || pid <= 1)
        return std::nullopt;
    return pid;
}

bool LocalBackendService::record(qint64 pid) const
{
    if (!QDir().mkpath(m_recordFolder))
        return false;
    QFile::setPermissions(m_recordFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QSaveFile replaces the record only at commit, so a failed write leaves the earlier one
    // whole.
    QSaveFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes
        = QJsonDocument(QJsonObject { { QStringLiteral("port"), m_port }, { QStringLiteral("pid"), pid } })
              .toJson(QJsonDocument::Compact);
    return file.write(bytes) == bytes.size() && file.commit();
}

void LocalBackendService::forgetRecord() const
{
    QFile::remove(recordPath());
}

} // namespace quorvik
