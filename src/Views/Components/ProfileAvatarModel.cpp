/*
 * Turns a user into what an avatar view draws, and loads the uploaded image in a coroutine when
 * the choice calls for one. A generation number ties the two together: it goes up whenever the
 * picture is replaced, and a fetch that resumes with an older number ends without touching the
 * model. The initials cover the time until an image arrives.
 */
#include "Views/Components/ProfileAvatarModel.h"

#include "Account/DisplayName.h"
#include "Backend/BackendHTTP.h"
#include "Utilities/FireAndForget.h"
#include "Views/Components/ProfileAvatarImage.h"

#include <QCoreApplication>

#include <utility>

namespace quorvik {

ProfileAvatarModel::ProfileAvatarModel(QPointer<BackendHTTP> http, QObject* parent)
    : QObject(parent)
    , m_http(std::move(http))
{
    m_choice.initials = DisplayName::initials(std::nullopt);
}

ProfileAvatarModel::~ProfileAvatarModel() = default;

void ProfileAvatarModel::setUser(const std::optional<AuthUser>& user)
{
    ProfileAvatarChoice choice;
    if (user)
        choice = ProfileAvatarChoice::choose(*user);
    else
        choice.initials = DisplayName::initials(std::nullopt);
    // The same address keeps the loaded image or the running fetch, so new initials alone do not
    // ask for it again.
    const bool sameImage = choice.kind == ProfileAvatarChoice::Kind::image
        && m_choice.kind == ProfileAvatarChoice::Kind::image && choice.imageURL == m_choice.imageURL;
    const bool same = choice.kind == m_choice.kind && choice.preset == m_choice.preset
        && choice.imageURL == m_choice.imageURL && choice.initials == m_choice.initials;
    m_choice = std::move(choice);
    if (!sameImage) {
        ++m_generation;
        m_image = {};
        // The outdated fetch returns before it clears the flag, so it has to be cleared here.
        if (std::exchange(m_loading, false))
            emit loadingChanged();
        if (m_choice.kind == ProfileAvatarChoice::Kind::image)
            startLoad();
    }
    if (!same)
        emit changed();
}

QString ProfileAvatarModel::presetID() const
{
    return m_choice.preset ? m_choice.preset->id : QString();
}

bool ProfileAvatarModel::showsInitials() const
{
    return !m_choice.preset && m_image.isNull();
}

void ProfileAvatarModel::startLoad()
{
    m_loading = true;
    emit loadingChanged();
    // The coroutine is static and holds copies of its arguments, so it can outlive the model;
    // `self` is then null.
    fireAndForget(fetch(QPointer<ProfileAvatarModel>(this), m_http, m_choice.imageURL, m_generation));
}

QCoro::Task<void> ProfileAvatarModel::fetch(
    QPointer<ProfileAvatarModel> self, QPointer<BackendHTTP> http, QUrl url, int generation)
{
    // Without a session of its own the avatar goes through the process-wide one.
    if (!http && QCoreApplication::instance())
        http = &BackendHTTP::shared();
    auto loading = ProfileAvatarImage::load(http, url);
    QImage image = co_await loading;
    // A newer user (or none) replaced the one this image was asked for.
    if (!self || self->m_generation != generation)
        co_return;
    // Reached after a failure too: the flag falls, and the null image leaves the initials up.
    self->m_loading = false;
    if (!image.isNull()) {
        self->m_image = std::move(image);
        emit self->changed();
    }
    emit self->loadingChanged();
}

} // namespace quorvik
