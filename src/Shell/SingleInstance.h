#pragma once

#include "Shell/InstanceCommand.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalSocket;

namespace quorvik {

// One running program per data folder. The first launch holds an exclusive lock on a
// file in the data folder for as long as it runs, and listens on a local socket in the
// user's private runtime folder, named after the data folder; a later launch on that
// folder hands it its command ("reopen", the window forward, unless the launch asked
// for another: `InstanceCommand`) and exits. A launch that can neither take the lock nor hand
// over must not run: two processes would write the same databases and retry the same
// captures. The socket is the user's alone and the server answers only peers of the
// same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process is the running program
        secondary, // another one runs and has taken the launch's command
        failed, // this process holds the data folder, but can't hear later launches
        occupied, // another process holds the data folder and did not answer: end
    };
    Q_ENUM(Role)

    static constexpr const char* request = "reopen\n";
    static constexpr const char* answer = "ok\n";

    // `folder` must be the user's own and closed to others ($XDG_RUNTIME_DIR/quorvik by
    // default; a private folder under the temporary folder without one). `dataFolder`
    // is the folder whose files one process at a time may use.
    explicit SingleInstance(
        QString folder = defaultFolder(), QString dataFolder = defaultDataFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // A later launch hands `command` to the running program.
    Role claim(
        std::chrono::milliseconds timeout = std::chrono::seconds(2), InstanceCommand command = InstanceCommand::show);
    QString socketPath() const;
    QString lockPath() const;
    const QString& dataFolder() const { return m_dataFolder; }

    static QString defaultFolder();
    static QString defaultDataFolder();

signals:
    // A later launch asked for the window (on the main thread).
    void reopenRequested();
    // A later launch's command, the window's included (on the main thread).
    void commandReceived(quorvik::InstanceCommand command);

private:
    bool ensurePrivateFolder() const;
    // The exclusive lock of the data folder, held until the object ends; false when
    // another process holds it or it can't be taken.
    bool lockDataFolder();
    Role handOver(std::chrono::milliseconds timeout, InstanceCommand command);
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_folder;
    QString m_dataFolder;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvik
