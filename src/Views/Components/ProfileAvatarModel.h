#pragma once

#include "Account/AuthUser.h"
#include "Views/Components/ProfileAvatarChoice.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class BackendHTTP;

// The picture of one user for ProfileAvatarView.qml: a drawn preset, an uploaded image
// once it has loaded, else the initials (also while the image loads and after it
// failed). A new user replaces the picture; an image that arrives for an earlier
// address is dropped. Main thread only.
class ProfileAvatarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString presetID READ presetID NOTIFY changed)
    Q_PROPERTY(QImage image READ image NOTIFY changed)
    Q_PROPERTY(bool showsInitials READ showsInitials NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
public:
    // `http` fetches the uploaded images; none: the process-wide session does.
    explicit ProfileAvatarModel(QPointer<BackendHTTP> http, QObject* parent = nullptr);
    ~ProfileAvatarModel() override;

    void setUser(const std::optional<AuthUser>& user);

    const ProfileAvatarChoice& choice() const { return m_choice; }
    // The preset's id, or empty.
    QString presetID() const;
    // The loaded image, or a null one.
    QImage image() const { return m_image; }
    bool showsInitials() const;
    QString initials() const { return m_choice.initials; }
    // Whether an image is being fetched now.
    bool isLoading() const { return m_loading; }

signals:
    void changed();
    void loadingChanged();

private:
    void startLoad();
    static QCoro::Task<void> fetch(
        QPointer<ProfileAvatarModel> self, QPointer<BackendHTTP> http, QUrl url, int generation);

    QPointer<BackendHTTP> m_http;
    ProfileAvatarChoice m_choice;
    QImage m_image;
    bool m_loading = false;
    int m_generation = 0;
};

} // namespace quorvik
