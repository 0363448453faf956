#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalSocket;

namespace quorvik {

// One running program per user. The first launch listens on a local socket in the
// user's private runtime folder; a later launch hands it the one request it accepts,
// "reopen", and exits, and the running program brings its window forward. The socket
// is the user's alone and the server answers only peers of the same user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process is the running program
        secondary, // another one runs and has been asked to reopen
        failed, // neither: the folder is unsafe or the socket could not be made
    };
    Q_ENUM(Role)

    static constexpr const char* request = "reopen\n";
    static constexpr const char* answer = "ok\n";

    // `folder` must be the user's own and closed to others ($XDG_RUNTIME_DIR/quorvik by
    // default; a private folder under the temporary folder without one).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    QString socketPath() const;

    static QString defaultFolder();

signals:
    // A second launch asked for the window (on the main thread).
    void reopenRequested();

private:
    bool ensurePrivateFolder() const;
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvik
