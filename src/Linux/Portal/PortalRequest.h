#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace quorvik {

// One call of the desktop portal that answers later: the answer comes as the
// `Response` signal of a request object whose path the caller knows beforehand (its
// unique name and a token of its own), so the signal is listened for before the call
// goes out. `answered` runs once, with the response code (0 done, 1 cancelled by the
// user, 2 otherwise ended) and the results; the request then deletes itself.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    using Answered = std::function<void(unsigned response, const QVariantMap& results)>;

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* desktopPath = "/org/freedesktop/portal/desktop";

    // Listens at the request path for a new token and gives the token for the call's
    // "handle_token" option.
    PortalRequest(QDBusConnection bus, Answered answered, QObject* parent = nullptr);
    ~PortalRequest() override;

    const QString& token() const { return m_token; }
    const QString& path() const { return m_path; }

    // A token of this process's own for "handle_token" and "session_handle_token".
    static QString newToken();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    QDBusConnection m_bus;
    Answered m_answered;
    QString m_token;
    QString m_path;
};

} // namespace quorvik
