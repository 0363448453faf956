#include "Views/Screens/Settings/AccountSettings.h"

#include "Views/Screens/Settings/DialogFilePicker.h"

#include "Account/AuthService.h"
#include "Account/UsageService.h"
#include "Utilities/FireAndForget.h"
#include "Views/Components/ProfileAvatarChoice.h"
#include "Views/Screens/Settings/AccountProfileRules.h"
#include "Views/Screens/Settings/AvatarJpeg.h"
#include "Views/Screens/Settings/FilePicker.h"
#include "Views/Screens/Settings/UsageSummaryModel.h"
#include "Views/Screens/SignInModel.h"

#include <QTimer>

namespace quorvik {

namespace {

QString storedFirst(const std::optional<AuthUser>& user)
{
    return user ? user->firstName.value_or(QString()) : QString();
}

QString storedLast(const std::optional<AuthUser>& user)
{
    return user ? user->lastName.value_or(QString()) : QString();
}

std::optional<QString> idOf(const std::optional<AuthUser>& user)
{
    if (!user)
        return std::nullopt;
    return user->id;
}

QList<AccountAvatarLook> presetLooks(const QList<ProfileAvatarPreset>& presets)
{
    QList<AccountAvatarLook> looks;
    for (const ProfileAvatarPreset& preset : presets)
        looks.append(AccountAvatarLook::preset(preset));
    return looks;
}

} // namespace

AccountSettings::AccountSettings(QObject* parent)
    : ScreenModel(parent)
{
}

AccountSettings::AccountSettings(
    AuthService& auth, UsageService* usage, FilePicker* picker, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
    , m_picker(picker)
{
    start(auth, usage, std::move(environment));
}

void AccountSettings::build(const WindowServices& window)
{
    // The window's routes show the page only with an account service.
    if (!window.services().auth)
        return;
    m_picker = window.services().filePicker;
    start(*window.services().auth, window.services().usage, window.environment());
}

void AccountSettings::start(AuthService& auth, UsageService* usage, WindowEnvironment environment)
{
    m_auth = &auth;
    m_environment = environment;
    m_signIn = new SignInModel(auth, usage, nullptr, this);
    m_usageSummary = new UsageSummaryModel(usage, this);
    m_saveCommand = LentCommand(std::move(environment), AppCommands::Slot::saveItem, this);
    // The fields start as the stored names; later publications follow the edit rules.
    m_seededUser = auth.user();
    m_firstName = storedFirst(m_seededUser);
    m_lastName = storedLast(m_seededUser);
    connect(&auth, &AuthService::userChanged, this, &AccountSettings::userChanged);
}

AccountSettings::~AccountSettings() = default;

bool AccountSettings::hasUser() const
{
    return m_auth && m_auth->user().has_value();
}

QString AccountSettings::email() const
{
    return hasUser() ? m_auth->user()->email : QString();
}

QString AccountSettings::headerMeta() const
{
    return hasUser() ? email() : QStringLiteral("signed out");
}

namespace {

AccountProfileRules::Names namesOf(const QString& first, const QString& last, const std::optional<AuthUser>& user)
{
    return { first, last, storedFirst(user), storedLast(user) };
}

} // namespace

void AccountSettings::setFirstName(const QString& name)
{
    if (name == m_firstName)
        return;
    m_firstName = name;
    emit changed();
    updateSaveCommand();
}

void AccountSettings::setLastName(const QString& name)
{
    if (name == m_lastName)
        return;
    m_lastName = name;
    emit changed();
    updateSaveCommand();
}

bool AccountSettings::saveDisabled() const
{
    return AccountProfileRules::saveDisabled(
        namesOf(m_firstName, m_lastName, m_auth ? m_auth->user() : std::nullopt), m_savingProfile);
}

QString AccountSettings::saveHelp() const
{
    return AccountProfileRules::saveHelp(
        namesOf(m_firstName, m_lastName, m_auth ? m_auth->user() : std::nullopt), m_savingProfile);
}

QString AccountSettings::saveTitle() const
{
    return m_savingProfile ? QStringLiteral("Saving…") : QStringLiteral("Save");
}

QString AccountSettings::errorLine() const
{
    return AccountProfileRules::errorLine(
        namesOf(m_firstName, m_lastName, m_auth ? m_auth->user() : std::nullopt), m_profileErrorText)
        .value_or(QString());
}

void AccountSettings::setShowAvatarPicker(bool show)
{
    if (show == m_showAvatarPicker)
        return;
    m_showAvatarPicker = show;
    emit changed();
}

AccountAvatarLook AccountSettings::avatar() const
{
    if (!hasUser())
        return {};
    const ProfileAvatarChoice choice = ProfileAvatarChoice::choose(*m_auth->user());
    AccountAvatarLook look = choice.preset ? AccountAvatarLook::preset(*choice.preset) : AccountAvatarLook {};
    look.kind = choice.kind;
    if (choice.kind == ProfileAvatarChoice::Kind::image)
        look.imageURL = choice.imageURL;
    look.initials = choice.initials;
    return look;
}

QString AccountSettings::currentPreset() const
{
    return hasUser() ? m_auth->user()->avatarPreset.value_or(QString()) : QString();
}

QList<AccountAvatarLook> AccountSettings::femalePresets() const
{
    return presetLooks(ProfileAvatarPreset::female());
}

QList<AccountAvatarLook> AccountSettings::malePresets() const
{
    return presetLooks(ProfileAvatarPreset::male());
}

void AccountSettings::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    updateSaveCommand();
    if (active && hasUser())
        m_usageSummary->refresh();
}

void AccountSettings::userChanged()
{
    // A republished user (a new avatar, a refresh, a save) leaves a name being edited
    // alone; another account, or none, takes the fields over.
    const std::optional<AuthUser> now = m_auth ? m_auth->user() : std::nullopt;
    const std::optional<AuthUser> before = m_seededUser;
    if (now == before)
        return;
    m_seededUser = now;
    const bool otherAccount = idOf(before) != idOf(now);
    m_firstName = AccountProfileRules::reseeded(m_firstName, storedFirst(before), storedFirst(now), otherAccount);
    m_lastName = AccountProfileRules::reseeded(m_lastName, storedLast(before), storedLast(now), otherAccount);
    if (otherAccount) {
        m_showAvatarPicker = false;
        m_profileErrorText.reset();
    }
    emit changed();
    updateSaveCommand();
}

void AccountSettings::updateSaveCommand()
{
    QPointer<AccountSettings> self(this);
    m_saveCommand.update(m_active && hasUser() && !saveDisabled(), QString::fromLatin1(saveCommandTitle), [self] {
        if (self)
            self->save();
    });
}

void AccountSettings::setProfileError(std::optional<QString> text)
{
    if (text == m_profileErrorText)
        return;
    m_profileErrorText = std::move(text);
    emit changed();
}

void AccountSettings::setSaving(bool saving)
{
    if (saving == m_savingProfile)
        return;
    m_savingProfile = saving;
    emit changed();
    updateSaveCommand();
}

void AccountSettings::setUploading(bool uploading)
{
    if (uploading == m_uploadingAvatar)
        return;
    m_uploadingAvatar = uploading;
    emit changed();
}

void AccountSettings::save()
{
    if (!m_auth || !hasUser() || saveDisabled())
        return;
    // Set before the request goes out: a second click or Ctrl+S finds it saving.
    setSaving(true);
    setProfileError(std::nullopt);
    const QString first = m_firstName.trimmed();
    const QString last = m_lastName.trimmed();
    fireAndForget(saveProfile(this, m_auth, first, last));
}

QCoro::Task<> AccountSettings::saveProfile(
    QPointer<AccountSettings> self, QPointer<AuthService> auth, QString first, QString last)
{
    if (!auth)
        co_return;
    auto updating = auth->updateProfile(first, last);
    const tl::expected<void, AuthError> result = co_await updating;
    if (!self)
        co_return;
    // The service has published the saved user by now, which re-seeded the fields.
    if (!result)
        self->setProfileError(result.error().description());
    self->setSaving(false);
}

void AccountSettings::signOut()
{
    fireAndForget(signOutOf(m_auth));
}

void AccountSettings::deleteAccount()
{
    m_environment.showNotification(AppNotification(QStringLiteral("Account deletion isn't available yet"),
        QStringLiteral("Reach out to support to delete your account."), AppNotification::Style::information));
}

void AccountSettings::toggleAvatarPicker()
{
    if (m_uploadingAvatar)
        return;
    setShowAvatarPicker(!m_showAvatarPicker);
}

void AccountSettings::selectAvatarPreset(const QString& id)
{
    setShowAvatarPicker(false);
    if (!m_auth)
        return;
    // Set before the request goes out, so "Change" refuses clicks at once.
    setUploading(true);
    setProfileError(std::nullopt);
    const QString presetID = id;
    fireAndForget(changePreset(this, m_auth, presetID));
}

QCoro::Task<> AccountSettings::changePreset(QPointer<AccountSettings> self, QPointer<AuthService> auth, QString id)
{
    if (!auth)
        co_return;
    auto updating = auth->updateAvatarPreset(id);
    const tl::expected<void, AuthError> result = co_await updating;
    if (!self)
        co_return;
    // Every failure is an AuthError, whose text is shown and never logged: it may name
    // the storage address and the account.
    if (!result)
        self->setProfileError(result.error().description());
    self->setUploading(false);
}

void AccountSettings::chooseFromComputer()
{
    setShowAvatarPicker(false);
    // Once the picker has gone from the screen.
    QPointer<AccountSettings> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(pickAndUpload(self));
    });
}

QCoro::Task<> AccountSettings::pickAndUpload(QPointer<AccountSettings> self)
{
    FilePicker* picker = self ? self->m_picker : nullptr;
    if (self && !picker)
        picker = qobject_cast<DialogFilePicker*>(self->m_dialogPicker.data());
    if (!picker)
        co_return;
    auto choosing = picker->chooseImage();
    const std::optional<QString> path = co_await choosing;
    if (!self || !path)
        co_return; // cancelled: an earlier error line stays
    const std::optional<QByteArray> jpeg = AvatarJpeg::jpegData(*path);
    if (!jpeg) {
        self->setProfileError(AvatarJpeg::unreadableText());
        co_return;
    }
    if (!self->m_auth)
        co_return;
    // Set before the request goes out, so "Change" refuses clicks at once.
    self->setUploading(true);
    self->setProfileError(std::nullopt);
    const QByteArray bytes = *jpeg;
    QPointer<AuthService> auth = self->m_auth;
    fireAndForget(upload(self, auth, bytes));
}

QCoro::Task<> AccountSettings::upload(QPointer<AccountSettings> self, QPointer<AuthService> auth, QByteArray jpeg)
{
    if (!auth)
        co_return;
    const QString mimeType = QStringLiteral("image/jpeg");
    auto uploading = auth->uploadAvatar(jpeg, mimeType);
    const tl::expected<QString, AuthError> result = co_await uploading;
    if (!self)
        co_return;
    if (!result)
        self->setProfileError(result.error().description());
    self->setUploading(false);
}

} // namespace quorvik
