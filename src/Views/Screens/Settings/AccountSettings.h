#pragma once

#include "Account/AuthUser.h"
#include "Views/Screens/Settings/AccountAvatarLook.h"
#include "Views/Screens/Settings/UsageSummaryModel.h"
#include "Views/Screens/SignInModel.h"
#include "Views/Window/LentCommand.h"
#include "Views/Window/ScreenModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class AuthService;
class FilePicker;
class UsageService;

// The account page: the signed-in user's profile (the two editable names, the e-mail,
// the avatar with its picker and upload, Save, Sign out, Delete account) or, with
// nobody signed in, the browser sign-in card; the usage summary under the profile.
// It keeps only the page's transient state; every change goes through AuthService.
// While saving is allowed and the page is active, it lends the window its Save
// command as "Save Profile". Saves, sign-outs and avatar changes run to their end even
// when the page has gone meanwhile. Main thread only.
class AccountSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // The page's own file dialog, used when the window names no picker.
    Q_PROPERTY(QObject* dialogPicker READ dialogPicker WRITE setDialogPicker)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString headerMeta READ headerMeta NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY changed)
    Q_PROPERTY(bool savingProfile READ savingProfile NOTIFY changed)
    Q_PROPERTY(bool saveDisabled READ saveDisabled NOTIFY changed)
    Q_PROPERTY(QString saveHelp READ saveHelp NOTIFY changed)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(QString profileErrorText READ profileErrorText NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(bool uploadingAvatar READ uploadingAvatar NOTIFY changed)
    Q_PROPERTY(bool showAvatarPicker READ showAvatarPicker WRITE setShowAvatarPicker NOTIFY changed)
    Q_PROPERTY(quorvik::AccountAvatarLook avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString currentPreset READ currentPreset NOTIFY changed)
    Q_PROPERTY(QList<quorvik::AccountAvatarLook> femalePresets READ femalePresets CONSTANT)
    Q_PROPERTY(QList<quorvik::AccountAvatarLook> malePresets READ malePresets CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(quorvik::SignInModel* signIn READ signIn CONSTANT)
    Q_PROPERTY(quorvik::UsageSummaryModel* usageSummary READ usageSummary CONSTANT)
public:
    static constexpr const char* saveCommandTitle = "Save Profile";

    // `auth` and `usage` outlive the page; `usage` and `picker` may be null (no usage
    // figures; no picture can be chosen). The page starts inactive.
    // Made by the page's QML over its window's services; it chooses pictures with the
    // window's picker, else with `dialogPicker` (the page's DialogFilePicker).
    explicit AccountSettings(QObject* parent = nullptr);
    AccountSettings(AuthService& auth, UsageService* usage, FilePicker* picker, WindowEnvironment environment,
        QObject* parent = nullptr);
    ~AccountSettings() override;

    bool hasUser() const;
    QString email() const;
    // The full page's header line: the e-mail, or "signed out".
    QString headerMeta() const;

    QString firstName() const { return m_firstName; }
    QString lastName() const { return m_lastName; }
    void setFirstName(const QString& name);
    void setLastName(const QString& name);

    bool savingProfile() const { return m_savingProfile; }
    bool saveDisabled() const;
    QString saveHelp() const;
    QString saveTitle() const;
    QString profileErrorText() const { return m_profileErrorText.value_or(QString()); }
    // The line under the rows; empty when there is nothing to say.
    QString errorLine() const;

    bool uploadingAvatar() const { return m_uploadingAvatar; }
    bool showAvatarPicker() const { return m_showAvatarPicker; }
    void setShowAvatarPicker(bool show);
    // How the account's avatar is drawn.
    AccountAvatarLook avatar() const;
    // The signed-in user's preset id as stored (empty when none).
    QString currentPreset() const;
    QList<AccountAvatarLook> femalePresets() const;
    QList<AccountAvatarLook> malePresets() const;

    // Shown and in front: lends the Save command; becoming active refreshes the usage.
    bool active() const { return m_active; }
    void setActive(bool active);

    QObject* dialogPicker() const { return m_dialogPicker; }
    void setDialogPicker(QObject* picker) { m_dialogPicker = picker; }
    SignInModel* signIn() const { return m_signIn; }
    UsageSummaryModel* usageSummary() const { return m_usageSummary; }

    // The Save button: nothing while saving is not allowed.
    Q_INVOKABLE void save();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();
    // The picture row's "Change": nothing while an avatar change is under way.
    Q_INVOKABLE void toggleAvatarPicker();
    Q_INVOKABLE void selectAvatarPreset(const QString& id);
    // "Choose from computer…": closes the picker, then asks for a file.
    Q_INVOKABLE void chooseFromComputer();

signals:
    void changed();
    void activeChanged();

private:
    void build(const WindowServices& window) override;
    void start(AuthService& auth, UsageService* usage, WindowEnvironment environment);
    static QCoro::Task<> saveProfile(
        QPointer<AccountSettings> self, QPointer<AuthService> auth, QString first, QString last);
    static QCoro::Task<> changePreset(QPointer<AccountSettings> self, QPointer<AuthService> auth, QString id);
    static QCoro::Task<> pickAndUpload(QPointer<AccountSettings> self);
    static QCoro::Task<> upload(QPointer<AccountSettings> self, QPointer<AuthService> auth, QByteArray jpeg);

    void userChanged();
    void updateSaveCommand();
    void setProfileError(std::optional<QString> text);
    void setSaving(bool saving);
    void setUploading(bool uploading);

    QPointer<AuthService> m_auth;
    FilePicker* m_picker = nullptr;
    QPointer<QObject> m_dialogPicker;
    WindowEnvironment m_environment;
    SignInModel* m_signIn = nullptr;
    UsageSummaryModel* m_usageSummary = nullptr;
    std::optional<AuthUser> m_seededUser;

    QString m_firstName;
    QString m_lastName;
    bool m_savingProfile = false;
    std::optional<QString> m_profileErrorText;
    bool m_uploadingAvatar = false;
    bool m_showAvatarPicker = false;
    bool m_active = false;
    LentCommand m_saveCommand;
};

} // namespace quorvik
