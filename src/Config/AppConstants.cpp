/*
 * Turns settings into the addresses and identifiers the program uses. A value comes from the
 * environment or the build, is trimmed, and, when it is a configurable service address, must pass
 * the scheme check or become an empty URL. Endpoints are then formed by joining a path to the
 * backend or website address, and an empty base gives an empty endpoint. Apart from the fixed
 * callback URL, values are worked out afresh on each call, so a changed environment variable takes
 * effect on the next one.
 */
#include "Config/AppConstants.h"

#include "BuildSettings.h"
#include "Logging/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>

namespace quorvik::AppConstants {

namespace {

// A service URL that is not allowed becomes an empty URL, so that every request to
// it fails instead of going out in the clear.
QUrl serviceURL(const char* name, const char* buildValue)
{
    QString raw = setting(name, buildValue).trimmed();
    while (raw.endsWith(u'/'))
        raw.chop(1);
    // Strict parsing makes a malformed address invalid instead of repairing it. The host test also
    // refuses text that parses as a relative URL, such as "a.example".
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isAllowedServiceURL(url)) {
        // The log names the setting but leaves out the refused value.
        static Logger log(LogCategory::app);
        log.error("Ignoring the setting %1: it must be an https URL (http only for loopback)",
            Public(QString::fromLatin1(name)));
        return {};
    }
    return url;
}

QUrl backendPath(const char* path)
{
    // Without the empty check, appendingPath() would turn an empty base into a URL holding only a
    // path, which no longer tests as empty.
    const QUrl base = supabaseURL();
    return base.isEmpty() ? QUrl() : appendingPath(base, QString::fromLatin1(path));
}

} // namespace

QString setting(const char* name, const char* buildValue)
{
    // A variable that is set but empty still wins over the build value, so a setting can be
    // switched off from the environment.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(buildValue);
}

bool backendConfigured()
{
    const QString raw = setting("QUORVIK_BACKEND_URL", build::kBackendURL).trimmed();
    if (raw.isEmpty())
        return false;
    // The dot in ".invalid" matters: "x.invalid" is a placeholder, but "notinvalid" counts as a
    // real host.
    const QString host = QUrl(raw).host().toLower();
    return host != u"invalid" && !host.endsWith(u".invalid");
}

QString privateLibraryFolder()
{
    // Needs the QCoreApplication to exist. cleanPath() folds the ".." as text only, so the result
    // says nothing about whether the folder exists.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../") + QString::fromLatin1(build::kPrivateLibraryFolder)));
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses here. No name is looked up, so a host name other than
    // "localhost" is refused even if it resolves to 127.0.0.1.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isAllowedServiceURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss")
        return true;
    if (scheme == u"http" || scheme == u"ws")
        return isLoopbackHost(url.host());
    return false;
}

QUrl appendingPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    // A base path "/a/" and a path "/b" give "/a/b"; a base with no path gives "/b". The rest of
    // the base, such as its port, is kept.
    QString joined = base.path();
    while (joined.endsWith(u'/'))
        joined.chop(1);
    QString tail = path;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    url.setPath(joined + u'/' + tail);
    return url;
}

QString normalizedClientID(const QString& raw)
{
    return raw.trimmed();
}

BackendDeployment backendDeployment()
{
    // Only the exact text "1" selects the local backend; "true" or an unset variable means hosted.
    return qEnvironmentVariable("QUORVIK_LOCAL_BACKEND") == QLatin1String("1") ? BackendDeployment::local
                                                                               : BackendDeployment::hosted;
}

QUrl supabaseURL()
{
    return serviceURL("QUORVIK_BACKEND_URL", build::kBackendURL);
}

QString supabaseAnonKey()
{
    return setting("QUORVIK_ANON_KEY", build::kAnonKey).trimmed();
}

QUrl websiteURL()
{
    return serviceURL("QUORVIK_WEBSITE_URL", build::kWebsiteURL);
}

QUrl oauthAuthorizationEndpoint()
{
    const QUrl site = websiteURL();
    return site.isEmpty() ? QUrl() : appendingPath(site, QStringLiteral("oauth/authorize"));
}

QUrl oauthCallbackURL()
{
    static const QUrl url(
        QStringLiteral("http://127.0.0.1:") + QString::number(oauthCallbackPort) + QStringLiteral("/oauth/callback"));
    return url;
}

QString oauthClientID()
{
    return normalizedClientID(setting("QUORVIK_OAUTH_CLIENT_ID", build::kOAuthClientID));
}

QString supportEmail()
{
    return setting("QUORVIK_SUPPORT_EMAIL", build::kSupportEmail).trimmed();
}

QUrl updateFeedURL()
{
    if (setting("QUORVIK_UPDATE_FEED_URL", build::kUpdateFeedURL).trimmed().isEmpty())
        return {}; // no feed configured is not a mistake worth a log line
    return serviceURL("QUORVIK_UPDATE_FEED_URL", build::kUpdateFeedURL);
}

QUrl transcribeEndpoint()
{
    return backendPath("functions/v1/transcribe");
}
QUrl cleanupEndpoint()
{
    return backendPath("functions/v1/cleanup");
}
QUrl rewriteEndpoint()
{
    return backendPath("functions/v1/rewrite");
}
QUrl askEndpoint()
{
    return backendPath("functions/v1/ask");
}
QUrl reportTranscriptionQualityEndpoint()
{
    return backendPath("functions/v1/report-transcription-quality");
}
QUrl reportPasteTargetEndpoint()
{
    return backendPath("functions/v1/report-paste-target");
}
QUrl vocabularyTermsEndpoint()
{
    return backendPath("rest/v1/vocabulary_terms");
}
QUrl attachRecordingAudioEndpoint()
{
    return backendPath("rest/v1/rpc/attach_recording_audio");
}
QUrl authBaseURL()
{
    return backendPath("auth/v1");
}
QUrl usageEndpoint()
{
    return backendPath("functions/v1/usage");
}

QUrl liveTranscribeEndpoint()
{
    // The backend address is used only when no functions URL is given. One that is given but
    // refused ends in an empty result, not in a silent switch to the backend.
    QUrl host = setting("QUORVIK_FUNCTIONS_URL", build::kFunctionsURL).trimmed().isEmpty()
        ? supabaseURL()
        : serviceURL("QUORVIK_FUNCTIONS_URL", build::kFunctionsURL);
    if (host.isEmpty())
        return {};
    // The socket uses the secure scheme unless the host is a loopback test server.
    host.setScheme(host.scheme().toLower() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    host.setPath(QStringLiteral("/transcribe-stream"));
    host.setQuery(QString());
    return host;
}

} // namespace quorvik::AppConstants
