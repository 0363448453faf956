#pragma once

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
// folder hands it the one request it accepts, "reopen", and exits, and the running
// program brings its window forward. A launch that can neither take the lock nor hand
// over must not run: two processes would write the same databases and retry the same
// captures. The socket is the user's alone and the server answers only peers of the
// same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process is the running program
        secondary, // another one runs and has been asked to reopen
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

    Role claim(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    QString socketPath() const;
    QString lockPath() const;
    const QString& dataFolder() const { return m_dataFolder; }

    static QString defaultFolder();
    static QString defaultDataFolder();

signals:
    // A second launch asked for the window (on the main thread).
    void reopenRequested();

private:
    bool ensurePrivateFolder() const;
    // The exclusive lock of the data folder, held until the object ends; false when
    // another process holds it or it can't be taken.
    bool lockDataFolder();
    Role handOver(std::chrono::milliseconds timeout);
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_folder;
    QString m_dataFolder;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvik
