#pragma once

#include "Platform/Workspace.h"
#include "Shell/Updater.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QVersionNumber>

#include <chrono>

class QNetworkReply;

namespace quorvik {

// Updates the Linux way: a small JSON feed ({"version": "1.2.0", "url": "https://…"})
// at a URL from the build settings says which version is current and where to get it;
// a newer version opens its download page in the browser. Nothing is downloaded or
// run by the program. Without a usable feed (none configured, or not https, loopback
// http aside) no check can start.
class FeedUpdater : public Updater {
    Q_OBJECT
public:
    enum class Outcome { upToDate, updateAvailable, failed };
    Q_ENUM(Outcome)

    FeedUpdater(QUrl feedURL, QVersionNumber currentVersion, Workspace& workspace,
        std::chrono::milliseconds timeout = std::chrono::seconds(15), QObject* parent = nullptr);
    ~FeedUpdater() override;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

    bool isChecking() const { return !m_reply.isNull(); }

signals:
    void checkFinished(quorvik::FeedUpdater::Outcome outcome);

private:
    void finished();
    void finish(Outcome outcome);

    QUrl m_feed;
    QVersionNumber m_current;
    Workspace& m_workspace;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};

} // namespace quorvik
