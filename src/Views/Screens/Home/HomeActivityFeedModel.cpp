/*
 * Keeps the Home feed's rows in step with the search text and the history, and runs the row
 * actions. A change to the search, the entries or the set of recordings rebuilds the whole list
 * through refilter. Copying and transcribing run as detached static coroutines that hold the model
 * by QPointer and test it after each wait, because nothing here stops them when the model is
 * destroyed. The copied and transcribing marks hold one entry id each, so a newer action takes the
 * mark over from an older one.
 */
#include "Views/Screens/Home/HomeActivityFeedModel.h"

#include "Audio/AudioPlaybackController.h"
#include "Paste/Pasteboard.h"
#include "Stores/ClipboardHistory.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/Home/HomeActivityFeed.h"
#include "Views/Window/NavigationModel.h"

namespace quorvik {

HomeActivityFeedModel::HomeActivityFeedModel(Services services, WindowEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_environment(std::move(environment))
{
    // clearCopied calls this function without testing it, so an unset one is replaced before any
    // copy can start.
    if (!m_services.sleep)
        m_services.sleep = continuousSleep();
    if (ClipboardHistory* history = m_services.history) {
        connect(history, &ClipboardHistory::entriesChanged, this, &HomeActivityFeedModel::refilter);
        // The rows carry hasAudio and canTranscribe as plain values, so a recording that appears
        // or goes needs a rebuild even when the entries stay the same.
        connect(history, &ClipboardHistory::audioEntryIDsChanged, this, &HomeActivityFeedModel::refilter);
    }
    if (AudioPlaybackController* playback = m_services.playback) {
        connect(playback, &AudioPlaybackController::activeIDChanged, this, &HomeActivityFeedModel::playbackChanged);
        connect(playback, &AudioPlaybackController::isPlayingChanged, this, &HomeActivityFeedModel::playbackChanged);
    }
    // Fills the rows from what the history already holds, as the signals above report only later
    // changes.
    refilter();
}

HomeActivityFeedModel::~HomeActivityFeedModel()
{
    m_environment.withdraw(AppCommands::Slot::find, this);
}

void HomeActivityFeedModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    refilter();
}

void HomeActivityFeedModel::refilter()
{
    const QList<ClipboardEntry> all = m_services.history ? m_services.history->entries() : QList<ClipboardEntry>();
    const QSet<QUuid> withAudio = m_services.history ? m_services.history->audioEntryIDs() : QSet<QUuid>();
    // The rows are built from the capped list, and both members are replaced before the signal, so
    // a listener reading groups and isEmpty sees them agree.
    m_shown = HomeActivityFeed::filtered(all, m_searchText);
    m_groups = HomeActivityFeed::sections(m_shown, withAudio);
    emit listChanged();
}

QString HomeActivityFeedModel::emptyMessage() const
{
    // Asks the full history rather than the shown entries, which tells a search without matches
    // from a history without captures.
    return HomeActivityFeed::emptyMessage(!m_services.history || m_services.history->entries().isEmpty());
}

QString HomeActivityFeedModel::activeID() const
{
    return m_services.playback ? m_services.playback->activeIDText() : QString();
}

bool HomeActivityFeedModel::isPlaying() const
{
    return m_services.playback && m_services.playback->isPlaying();
}

QString HomeActivityFeedModel::copiedIDText() const
{
    return m_copiedID ? HomeActivityFeed::idText(*m_copiedID) : QString();
}

QString HomeActivityFeedModel::transcribingIDText() const
{
    return m_transcribingID ? HomeActivityFeed::idText(*m_transcribingID) : QString();
}

void HomeActivityFeedModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        QPointer<HomeActivityFeedModel> self(this);
        // The action reaches the model through a QPointer, so running it after the model is gone
        // does nothing. Passing this as the last argument names the same owner that withdraw is
        // given.
        m_environment.publish(AppCommands::Slot::find,
            AppCommandAction { QString::fromLatin1(findCommandTitle),
                [self] {
                    if (self)
                        emit self->focusSearchRequested();
                } },
            this);
    } else {
        m_environment.withdraw(AppCommands::Slot::find, this);
    }
    emit activeChanged();
}

std::optional<ClipboardEntry> HomeActivityFeedModel::shownEntry(const QString& entryID) const
{
    // Only the shown entries are searched, so copying an entry that the search or the cap has
    // since removed does nothing.
    const QUuid id(entryID);
    for (const ClipboardEntry& entry : m_shown)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

void HomeActivityFeedModel::copy(const QString& entryID)
{
    if (const auto entry = shownEntry(entryID))
        copyText(entry->text, entry->id);
}

void HomeActivityFeedModel::copyText(const QString& text, const QUuid& id)
{
    if (!m_services.pasteboard) {
        m_log.error(QStringLiteral("Failed to write activity entry to pasteboard"));
        return;
    }
    // The text and id are copied into the coroutine, but the pasteboard is passed by reference and
    // has to outlive the write.
    fireAndForget(runCopy(QPointer(this), *m_services.pasteboard, text, id));
}

QCoro::Task<> HomeActivityFeedModel::runCopy(
    QPointer<HomeActivityFeedModel> self, Pasteboard& pasteboard, QString text, QUuid id)
{
    auto copying = copyToPasteboard(pasteboard, text);
    const bool copied = co_await copying;
    // The model may have been destroyed during the write, so this test comes before the log or the
    // mark is touched.
    if (!self)
        co_return;
    if (!copied) {
        self->m_log.error(QStringLiteral("Failed to write activity entry to pasteboard"));
        co_return;
    }
    self->setCopiedID(id);
    fireAndForget(clearCopied(self, self->m_services.sleep, id));
}

QCoro::Task<> HomeActivityFeedModel::clearCopied(QPointer<HomeActivityFeedModel> self, Sleep sleep, QUuid id)
{
    auto sleeping = sleep(HomeActivityFeed::copiedMarkDuration);
    co_await sleeping;
    // With A copied at 0 s and B at 1 s, A's wait ends at 1.5 s, finds B marked and leaves it; B's
    // own wait clears it at 2.5 s.
    if (self && self->m_copiedID == id)
        self->setCopiedID(std::nullopt);
}

void HomeActivityFeedModel::togglePlayback(const QString& entryID)
{
    const QUuid id(entryID);
    // The recording is looked up in the history by id, so unlike copy this does not need the entry
    // to be shown.
    const std::optional<QUrl> url = m_services.history ? m_services.history->audioURL(id) : std::nullopt;
    if (!url) {
        m_log.error(QStringLiteral("Play tapped for an entry with no saved recording"));
        return;
    }
    if (m_services.playback)
        m_services.playback->toggle(id, url->toLocalFile());
}

void HomeActivityFeedModel::transcribe(const QString& entryID)
{
    transcribe(QUuid(entryID));
}

void HomeActivityFeedModel::transcribe(const QUuid& id)
{
    // A second request for the marked entry is dropped while its work runs. A request for another
    // entry is accepted: it takes over the mark and both runs go on.
    if (id.isNull() || m_transcribingID == id)
        return;
    // The mark is set before the work starts, because a coroutine that ends without suspending
    // clears it within the next call; set afterwards, it would stay on.
    setTranscribingID(id);
    fireAndForget(runTranscribe(QPointer(this), m_services.onTranscribe, id));
}

QCoro::Task<> HomeActivityFeedModel::runTranscribe(
    QPointer<HomeActivityFeedModel> self, std::function<QCoro::Task<>(QUuid id)> onTranscribe, QUuid id)
{
    // The callable is this coroutine's own copy, so it stays alive through the wait even if the
    // model and its services go.
    if (onTranscribe) {
        auto transcribing = onTranscribe(id);
        co_await transcribing;
    }
    if (self && self->m_transcribingID == id)
        self->setTranscribingID(std::nullopt);
}

void HomeActivityFeedModel::viewAll()
{
    if (m_services.nav)
        m_services.nav->select(NavigationModel::Route::history);
}

void HomeActivityFeedModel::setCopiedID(std::optional<QUuid> id)
{
    if (id == m_copiedID)
        return;
    m_copiedID = id;
    emit copiedIDChanged();
}

void HomeActivityFeedModel::setTranscribingID(std::optional<QUuid> id)
{
    if (id == m_transcribingID)
        return;
    m_transcribingID = id;
    emit transcribingIDChanged();
}

} // namespace quorvik
