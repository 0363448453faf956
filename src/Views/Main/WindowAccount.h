#pragma once

#include "Views/Components/ProfileAvatarModel.h"
#include "Views/Window/NavigationModel.h"
#include "Views/Window/Services.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class AuthService;

// The account as the main window's title bar shows it: whether tokens are held, the
// signed-in user's address, initials and picture, and what the account button and its
// menu do. It follows the user: the Logs route shows only for an address the logs
// access admits, and the profile is refreshed once per user id. Main thread only.
class WindowAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY changed)
    Q_PROPERTY(quorvik::ProfileAvatarModel* avatar READ avatar CONSTANT)
public:
    // `services.logsAccess` must be set.
    WindowAccount(const Services& services, NavigationModel* nav, QObject* parent = nullptr);

    bool isSignedIn() const;
    bool hasUser() const;
    QString userEmail() const;
    QString userInitials() const;
    // The signed-in user's picture (the initials while nobody is).
    ProfileAvatarModel* avatar() const { return m_avatar; }

    // Once when the window opens, then once for each new user id.
    void refreshProfile();

    // The account button: sign-in without tokens, else the Account tab.
    Q_INVOKABLE void clickAccount();
    Q_INVOKABLE void openAccountSettings();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void startSignIn();

signals:
    void changed();

private:
    void followUser();
    std::optional<QString> userID() const;

    AuthService* m_auth;
    NavigationModel* m_nav;
    std::function<bool(const std::optional<QString>& email)> m_logsAccess;
    std::function<void()> m_openSignIn;
    ProfileAvatarModel* m_avatar;
    std::optional<std::optional<QString>> m_refreshedUserID;
};

} // namespace quorvik
