/*
 * Fetches a small JSON feed, compares its version with the running one and opens the download page
 * when the feed's is newer. checkForUpdates starts the request, finished judges the reply, and
 * finish announces the outcome. m_reply is the only record of a running check: while it is set,
 * canCheckForUpdates is false and a second check cannot start.
 */
#include "Linux/Desktop/FeedUpdater.h"

#include "Config/AppConstants.h"
#include "Logging/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quorvik {

namespace {

const Logger& updatesLog()
{
    static const Logger logger(LogCategory::updates);
    return logger;
}

// Feeds and download pages are https; plain http only on this computer (tests).
bool isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && AppConstants::isLoopbackHost(url.host()));
}

constexpr qint64 maxFeedBytes = 64 * 1024;

} // namespace

// A feed URL that isAllowed turns down is stored as an empty one, which canCheckForUpdates reads
// as no feed.
FeedUpdater::FeedUpdater(QUrl feedURL, QVersionNumber currentVersion, Workspace& workspace,
    std::chrono::milliseconds timeout, QObject* parent)
    : Updater(parent)
    , m_feed(isAllowed(feedURL) ? std::move(feedURL) : QUrl())
    , m_current(std::move(currentVersion))
    , m_workspace(workspace)
{
    m_network.setTransferTimeout(int(timeout.count()));
    // Redirects are not followed, so the feed cannot lead to an address isAllowed has not seen; a
    // 302 ends as a failed check.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

FeedUpdater::~FeedUpdater()
{
    if (m_reply)
        m_reply->abort();
}

bool FeedUpdater::canCheckForUpdates() const
{
    return !m_feed.isEmpty() && !isChecking();
}

void FeedUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    QNetworkRequest request(m_feed);
    // Skips the cache, since a stored feed could hide a new version.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::finished, this, &FeedUpdater::finished);
    emit canCheckForUpdatesChanged(false);
}

void FeedUpdater::finished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Deleted later because this runs inside the reply's own signal; it stays usable until the
    // event loop comes round.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // One byte over the limit is enough to tell: 65537 bytes read means the feed is too large.
    const QByteArray body = reply->read(maxFeedBytes + 1);
    // Cleared before finish, which reports whether a new check can start and would otherwise say
    // no.
    m_reply = nullptr;
    // A reply such as 404 also sets an error but has a status, so it is logged below as http_404;
    // only failures without a response end here.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        updatesLog().error("Update check failed: network error %1", int(reply->error()));
        return finish(Outcome::failed);
    }
    if (status != 200 || body.size() > maxFeedBytes) {
        updatesLog().error("Update check failed: http_%1", status);
        return finish(Outcome::failed);
    }
    const QJsonObject feed = QJsonDocument::fromJson(body).object();
    const QVersionNumber latest = QVersionNumber::fromString(feed.value(QStringLiteral("version")).toString());
    const QUrl page(feed.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // A body that is not a JSON object ends here as well, since its version is null. Loopback http
    // is enough for the feed but not for the page.
    if (latest.isNull() || !isAllowed(page) || page.scheme().toLower() != u"https") {
        updatesLog().error("Update check failed: the feed is not readable");
        return finish(Outcome::failed);
    }
    // Versions compare by number, not as text: 1.10.0 is newer than 1.9.0.
    if (latest <= m_current) {
        updatesLog().info("Up to date (%1)", m_current.toString());
        return finish(Outcome::upToDate);
    }
    updatesLog().info("Version %1 is available; opening its download page", latest.toString());
    // A page that fails to open is only logged; the outcome is still updateAvailable.
    if (!m_workspace.openURL(page))
        updatesLog().error("The download page could not be opened");
    finish(Outcome::updateAvailable);
}

void FeedUpdater::finish(Outcome outcome)
{
    // Sent before the outcome, so a receiver of checkFinished already knows that checking is
    // possible again.
    emit canCheckForUpdatesChanged(canCheckForUpdates());
    emit checkFinished(outcome);
}

} // namespace quorvik
