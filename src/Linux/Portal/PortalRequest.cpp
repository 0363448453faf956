/*
 * Ties one portal call to its later answer: the constructor builds the request path from the bus
 * name and a fresh token and subscribes there, so the object must exist before the call carrying
 * that token goes out.
 */
#include "Linux/Portal/PortalRequest.h"

#include <atomic>

namespace quorvik {

QString PortalRequest::newToken()
{
    static std::atomic<unsigned> counter { 0 };
    return QStringLiteral("quorvik%1").arg(++counter);
}

PortalRequest::PortalRequest(QDBusConnection bus, Answered answered, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_answered(std::move(answered))
    , m_token(newToken())
{
    // The request's path: the caller's unique name without its colon, dots as
    // underscores, then the token.
    QString sender = m_bus.baseService();
    // A unique name ":1.42" becomes "1_42", so the first token's path ends in "/1_42/quorvik1".
    sender.remove(0, 1).replace(u'.', u'_');
    m_path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + m_token;
    m_bus.connect(QLatin1String(service), m_path, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

PortalRequest::~PortalRequest()
{
    m_bus.disconnect(QLatin1String(service), m_path, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    if (m_answered) {
        // Moved out before the call, so a second response arriving meanwhile finds no callback to
        // run.
        auto answered = std::move(m_answered);
        m_answered = nullptr;
        answered(response, results);
    }
    deleteLater();
}

} // namespace quorvik
