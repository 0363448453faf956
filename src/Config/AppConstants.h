#pragma once

#include "Config/BackendDeployment.h"

#include <QString>
#include <QUrl>
#include <cstdint>

namespace quorvik {

// Where the backend, the website and the sign-in callback live. The values come
// from build settings; each may be overridden by an environment variable of the
// same name (QUORVIK_BACKEND_URL, ...) for development and tests.
namespace AppConstants {

inline constexpr std::uint16_t oauthCallbackPort = 45821;

// The product's display name.
inline QString appName()
{
    return QStringLiteral("Quorvik");
}

// The local backend when QUORVIK_LOCAL_BACKEND is "1" (the program sets it when it
// starts or reuses its own local backend), else the hosted service.
BackendDeployment backendDeployment();

QUrl supabaseURL();
QString supabaseAnonKey();
QUrl websiteURL();
QUrl oauthAuthorizationEndpoint();
QUrl oauthCallbackURL();
QString oauthClientID();
QString supportEmail();
// The update feed; empty (update checks off) when unset or not https.
QUrl updateFeedURL();

QUrl transcribeEndpoint();
QUrl cleanupEndpoint();
QUrl rewriteEndpoint();
QUrl askEndpoint();
QUrl reportTranscriptionQualityEndpoint();
QUrl reportPasteTargetEndpoint();
QUrl vocabularyTermsEndpoint();
QUrl attachRecordingAudioEndpoint();
QUrl liveTranscribeEndpoint();

// The two addresses the service container forms itself.
QUrl authBaseURL();
QUrl usageEndpoint();

// Backend and website addresses must be https; plain http is accepted only for a
// loopback host (a local development or test server).
bool isAllowedServiceURL(const QUrl& url);
bool isLoopbackHost(const QString& host);

// Appends a path to a base URL with exactly one "/" between them.
QUrl appendingPath(const QUrl& base, const QString& path);

// Trims the client id as read from its setting; empty means not configured.
QString normalizedClientID(const QString& raw);

// Reads a setting: the environment variable when set, otherwise the build value.
QString setting(const char* name, const char* buildValue);

// Whether a backend is configured: its URL set in the environment or at build time, and
// not the build's placeholder (a host under ".invalid", which never resolves). Without
// one the program starts its local backend.
bool backendConfigured();

// The installed program's own folder of libraries and helpers (<prefix>/lib/quorvik
// beside <prefix>/bin/quorvik), found from the running executable.
QString privateLibraryFolder();

} // namespace AppConstants
} // namespace quorvik
