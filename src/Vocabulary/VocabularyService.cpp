#include "Vocabulary/VocabularyService.h"

#include "Account/TokenSource.h"
#include "Config/UserDefaults.h"
#include "Utilities/TextUnits.h"
#include "Vocabulary/DictionaryLearningSettings.h"
#include "Vocabulary/VocabularyLocalStore.h"
#include "Vocabulary/VocabularyOrder.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace quorvik {

namespace {
QList<VocabularyTerm> sortedForDisplay(QList<VocabularyTerm> terms)
{
    std::stable_sort(terms.begin(), terms.end(), VocabularyOrder::precedes);
    return terms;
}
} // namespace

VocabularyService::VocabularyService(
    TokenSource& tokens, QUrl endpoint, BackendHTTP& http, UserDefaults& defaults, QString apiKey, QObject* parent)
    : QObject(parent)
    , m_remote(std::make_shared<VocabularyRemote>(std::move(endpoint), std::move(apiKey), tokens, http))
    , m_defaults(defaults)
{
}

VocabularyService::~VocabularyService()
{
    // Outdates the running load first, so its cancelled request reports nothing.
    cancelRefresh();
}

// --- Attaching and loading ---

void VocabularyService::attach(const std::optional<QString>& userID)
{
    cancelRefresh();
    ++m_attachGeneration;
    setLastError(std::nullopt);
    if (userID && !userID->isEmpty()) {
        m_userID = userID;
        m_terms = sortedForDisplay(VocabularyLocalStore::load(*userID, m_defaults));
        emit termsChanged();
        VocabularyLocalStore::publishSnapshot(m_terms, m_defaults);
        m_log.info(QStringLiteral("Vocabulary attached \u2014 %1 local term(s)"), m_terms.size());
    } else {
        m_userID.reset();
        m_terms.clear();
        emit termsChanged();
        VocabularyLocalStore::clearSnapshot(m_defaults);
        m_log.info(QStringLiteral("Vocabulary detached (signed out)"));
    }
}

void VocabularyService::cancelRefresh()
{
    ++m_refreshGeneration;
    m_refreshCancellation.cancel();
    m_refreshCancellation = HttpCancellation();
}

void VocabularyService::refresh()
{
    cancelRefresh();
    [](QPointer<VocabularyService> self, quint64 generation, HttpCancellation cancellation) -> QCoro::Task<> {
        if (self)
            co_await self->loadFor(generation, std::move(cancellation));
    }(QPointer<VocabularyService>(this), m_refreshGeneration, m_refreshCancellation);
}

QCoro::Task<> VocabularyService::load()
{
    return loadFor(std::nullopt, HttpCancellation());
}

QCoro::Task<> VocabularyService::loadFor(std::optional<quint64> refreshGeneration, HttpCancellation cancellation)
{
    if (!m_userID)
        co_return;
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    setLoadsInFlight(m_loadsInFlight + 1);
    const auto rows = co_await remote->fetchAll(std::move(cancellation));
    if (!self)
        co_return;
    // A load that was cancelled, or whose user is gone, changes nothing but the flag.
    const bool current
        = generation == m_attachGeneration && (!refreshGeneration || *refreshGeneration == m_refreshGeneration);
    if (current) {
        if (!rows) {
            report(rows.error(), QStringLiteral("loading"));
        } else {
            apply(*rows, true);
            setLastError(std::nullopt);
            m_log.info(QStringLiteral("Loaded %1 vocabulary term(s)"), rows->size());
        }
    }
    setLoadsInFlight(m_loadsInFlight - 1);
}

// --- Manual changes ---

QCoro::Task<std::optional<QString>> VocabularyService::add(QString term, std::optional<QString> replacement)
{
    const QString trimmed = TextUnits::trimWhitespaceAndNewlines(term);
    if (trimmed.isEmpty()) {
        const QString message = VocabularyError::of(VocabularyError::Kind::empty).description();
        setLastError(message);
        co_return message;
    }
    if (!m_userID) {
        const QString message = VocabularyError::notAuthenticated().description();
        setLastError(message);
        co_return message;
    }
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    const auto inserted
        = co_await remote->insert(trimmed, normalized(replacement), *m_userID, VocabularyTermSource::manual);
    if (!self)
        co_return std::nullopt;
    if (generation != m_attachGeneration) {
        dropped(QStringLiteral("adding"));
        co_return std::nullopt;
    }
    if (!inserted)
        co_return report(inserted.error(), QStringLiteral("adding"));
    QList<VocabularyTerm> next { *inserted };
    for (const VocabularyTerm& t : std::as_const(m_terms))
        if (t.id != inserted->id)
            next.append(t);
    apply(std::move(next), true);
    setLastError(std::nullopt);
    m_log.info(QStringLiteral("Added vocabulary term (%1 chars)"), TextUnits::graphemeCount(trimmed));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VocabularyService::update(
    QUuid id, QString term, std::optional<QString> replacement)
{
    const QString trimmed = TextUnits::trimWhitespaceAndNewlines(term);
    if (trimmed.isEmpty()) {
        const QString message = VocabularyError::of(VocabularyError::Kind::empty).description();
        setLastError(message);
        co_return message;
    }
    // The replacement is always sent: a blank one clears the stored one.
    auto patching = patch(id, trimmed, std::optional<std::optional<QString>>(normalized(replacement)), std::nullopt,
        QStringLiteral("updating"));
    co_return co_await patching;
}

QCoro::Task<> VocabularyService::toggleFavorite(QUuid id)
{
    const auto it = std::find_if(m_terms.cbegin(), m_terms.cend(), [&](const VocabularyTerm& t) { return t.id == id; });
    if (it == m_terms.cend())
        co_return;
    const bool favorite = !it->isFavorite;
    auto patching = patch(id, std::nullopt, std::nullopt, favorite, QStringLiteral("starring"));
    (void)co_await patching;
}

QCoro::Task<std::optional<QString>> VocabularyService::patch(QUuid id, std::optional<QString> term,
    std::optional<std::optional<QString>> replacement, std::optional<bool> isFavorite, QString action)
{
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    const auto updated = co_await remote->update(id, std::move(term), std::move(replacement), isFavorite);
    if (!self)
        co_return std::nullopt;
    if (generation != m_attachGeneration) {
        dropped(action);
        co_return std::nullopt;
    }
    if (!updated)
        co_return report(updated.error(), action);
    QList<VocabularyTerm> next = m_terms;
    for (VocabularyTerm& t : next)
        if (t.id == id)
            t = *updated;
    apply(std::move(next), true);
    setLastError(std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<> VocabularyService::deleteTerm(QUuid id)
{
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    const auto deleted = co_await remote->deleteTerm(id);
    if (!self)
        co_return;
    if (generation != m_attachGeneration) {
        dropped(QStringLiteral("deleting"));
        co_return;
    }
    if (!deleted) {
        report(deleted.error(), QStringLiteral("deleting"));
        co_return;
    }
    QList<VocabularyTerm> next = m_terms;
    next.removeIf([&](const VocabularyTerm& t) { return t.id == id; });
    apply(std::move(next), true);
    setLastError(std::nullopt);
    m_log.info(QStringLiteral("Deleted vocabulary term"));
}

// --- Learning ---

QCoro::Task<QList<VocabularyTerm>> VocabularyService::learn(QStringList phrases)
{
    if (!DictionaryLearningSettings::learnFromEdits(m_defaults))
        co_return QList<VocabularyTerm> {};
    if (!m_userID)
        co_return QList<VocabularyTerm> {};
    const QString userID = *m_userID;
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    const qsizetype count = m_terms.size();
    if (count > learningCap - 1) {
        m_log.info(QStringLiteral("Learning skipped \u2014 Dictionary has %1 terms"), count);
        co_return QList<VocabularyTerm> {};
    }

    QSet<QString> known;
    for (const VocabularyTerm& t : std::as_const(m_terms))
        known.insert(t.term.toLower());
    QStringList candidates;
    for (const QString& phrase : std::as_const(phrases)) {
        const QString trimmed = TextUnits::trimWhitespaceAndNewlines(phrase);
        if (trimmed.isEmpty() || TextUnits::graphemeCount(trimmed) > maxLearnedLength)
            continue;
        const QString key = trimmed.toLower();
        if (known.contains(key))
            continue;
        known.insert(key);
        candidates.append(trimmed);
    }
    candidates = candidates.mid(0, learningCap - count);

    QList<VocabularyTerm> inserted;
    for (const QString& candidate : std::as_const(candidates)) {
        if (generation != m_attachGeneration)
            break;
        const auto term = co_await remote->insert(candidate, std::nullopt, userID, VocabularyTermSource::learned);
        if (!self)
            co_return QList<VocabularyTerm> {};
        if (term) {
            inserted.append(*term);
            continue;
        }
        if (term.error().kind == VocabularyError::Kind::duplicate)
            continue;
        m_log.error(QStringLiteral("Learning a term failed: %1"), Public(term.error().logCode()));
        break;
    }
    // Terms stored for an account that is no longer attached stay in its table; they
    // appear in its list at its next load, never in another account's.
    if (inserted.isEmpty() || generation != m_attachGeneration)
        co_return QList<VocabularyTerm> {};

    QSet<QUuid> ids;
    for (const VocabularyTerm& t : std::as_const(inserted))
        ids.insert(t.id);
    QList<VocabularyTerm> next;
    for (const VocabularyTerm& t : std::as_const(m_terms))
        if (!ids.contains(t.id))
            next.append(t);
    next.append(inserted);
    apply(std::move(next), true);
    m_log.info(QStringLiteral("Learned %1 of %2 term(s)"), inserted.size(), candidates.size());
    co_return inserted;
}

QCoro::Task<> VocabularyService::undoLearned(QList<QUuid> ids)
{
    if (!m_userID)
        co_return;
    const quint64 generation = m_attachGeneration;
    QPointer<VocabularyService> self(this);
    const std::shared_ptr<VocabularyRemote> remote = m_remote;

    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QList<QUuid> targets;
    for (const VocabularyTerm& t : std::as_const(m_terms))
        if (wanted.contains(t.id) && t.source == VocabularyTermSource::learned)
            targets.append(t.id);
    if (targets.isEmpty())
        co_return;

    QSet<QUuid> deleted;
    for (const QUuid& id : std::as_const(targets)) {
        // The next account's terms are never deleted on this one's behalf.
        if (generation != m_attachGeneration)
            break;
        const auto result = co_await remote->deleteTerm(id);
        if (!self)
            co_return;
        if (result)
            deleted.insert(id);
        else
            m_log.error(QStringLiteral("Undoing a learned term failed: %1"), Public(result.error().logCode()));
    }
    if (deleted.isEmpty() || generation != m_attachGeneration)
        co_return;
    QList<VocabularyTerm> next = m_terms;
    next.removeIf([&](const VocabularyTerm& t) { return deleted.contains(t.id); });
    apply(std::move(next), true);
    m_log.info(QStringLiteral("Undid %1 learned term(s)"), deleted.size());
}

// --- Helpers ---

void VocabularyService::apply(QList<VocabularyTerm> terms, bool persist)
{
    m_terms = sortedForDisplay(std::move(terms));
    emit termsChanged();
    if (persist && m_userID)
        VocabularyLocalStore::save(m_terms, *m_userID, m_defaults);
    VocabularyLocalStore::publishSnapshot(m_terms, m_defaults);
}

QString VocabularyService::report(const VocabularyError& error, const QString& action)
{
    const QString message = error.description();
    setLastError(message);
    m_log.error(QStringLiteral("Vocabulary %1 failed: %2"), Public(action), Public(error.logCode()));
    return message;
}

void VocabularyService::dropped(const QString& action) const
{
    m_log.info(QStringLiteral("Vocabulary %1 result dropped \u2014 account changed"), Public(action));
}

void VocabularyService::setLastError(std::optional<QString> message)
{
    if (m_lastError == message)
        return;
    m_lastError = std::move(message);
    emit lastErrorChanged();
}

void VocabularyService::setLoadsInFlight(int count)
{
    const bool was = isLoading();
    m_loadsInFlight = count;
    if (was != isLoading())
        emit isLoadingChanged();
}

std::optional<QString> VocabularyService::normalized(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    QString trimmed = TextUnits::trimWhitespaceAndNewlines(*value);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace quorvik
