/*
 * Turns the vocabulary service's terms and two stored settings into what the Dictionary screen
 * shows, and the view's actions into service calls or modals. Both ways in, the constructor with
 * services and build(), lead to start(), which connects the signals and fills the rows. A change
 * of the terms arrives in termsChanged() and a typed query in setQuery(); both end in
 * updateRows(), which filters again and announces the list. Deleting and starring run as
 * coroutines that leave the rows alone, since these follow the service's next termsChanged signal.
 */
#include "Views/Screens/Dictionary/DictionaryScreenModel.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/Dictionary/DictionaryExplainer.h"
#include "Views/Window/ModalKind.h"
#include "Vocabulary/DictionaryLearningSettings.h"
#include "Vocabulary/VocabularyService.h"
#include "Vocabulary/VocabularyWire.h"

namespace quorvik {

DictionaryScreenModel::DictionaryScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

DictionaryScreenModel::DictionaryScreenModel(
    VocabularyService& vocabulary, UserDefaults& defaults, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
{
    start(vocabulary, defaults, std::move(environment));
}

void DictionaryScreenModel::build(const WindowServices& window)
{
    // The window offers the screen only with both.
    if (window.dictionaryAvailable())
        start(*window.services().vocabularyService, *window.services().defaults, window.environment());
}

void DictionaryScreenModel::start(VocabularyService& vocabulary, UserDefaults& defaults, WindowEnvironment environment)
{
    m_vocabulary = &vocabulary;
    m_defaults = &defaults;
    m_environment = std::move(environment);
    m_rows = new DictionaryTermList(this);
    // Both commands take the member, not the parameter, whose content was moved away above; the
    // environment therefore has to be stored first.
    m_newCommand = LentCommand(m_environment, AppCommands::Slot::newItem, this);
    m_findCommand = LentCommand(m_environment, AppCommands::Slot::find, this);
    connect(&vocabulary, &VocabularyService::termsChanged, this, &DictionaryScreenModel::termsChanged);
    connect(&vocabulary, &VocabularyService::isLoadingChanged, this, &DictionaryScreenModel::footerChanged);
    connect(&vocabulary, &VocabularyService::lastErrorChanged, this, &DictionaryScreenModel::footerChanged);
    // One signal reports the settings by key, so each key is mapped to the properties that depend
    // on it. The learning setting feeds both the card's sentence and the empty state's message.
    connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::dictionaryLearnFromEdits) {
            emit explainerChanged();
            emit listChanged(); // the empty state's wording
        } else if (key == SettingsKeys::dictionaryExplainerDismissed) {
            emit explainerChanged();
        }
    });
    // The connections above only bring later changes, so the count and the rows start from the
    // list the service holds now.
    m_keytermCount = VocabularyWire::keyterms(vocabulary.terms()).size();
    m_rows->setTerms(filtered(vocabulary.terms(), m_query));
}

DictionaryScreenModel::~DictionaryScreenModel() = default;

// --- the rules ---

bool DictionaryScreenModel::showsSearch(qsizetype termCount, const QString& query, bool searchRequested)
{
    // With 3 terms the field stays hidden until there is a query or a Find request; with 8 it
    // shows regardless. The query counts untrimmed, so a field holding text, even only spaces,
    // does not vanish when the dictionary shrinks below the threshold.
    return termCount >= searchThreshold || !query.isEmpty() || searchRequested;
}

QList<VocabularyTerm> DictionaryScreenModel::filtered(const QList<VocabularyTerm>& terms, const QString& query)
{
    // Trimmed for matching only: " foo " finds what "foo" finds, while the stored query keeps its
    // spaces.
    const QString wanted = query.trimmed();
    if (wanted.isEmpty())
        return terms;
    QList<VocabularyTerm> result;
    for (const VocabularyTerm& term : terms) {
        if (term.term.contains(wanted, Qt::CaseInsensitive)) {
            result << term;
            // Skips the replacement test, so a term that matches in both places is listed once.
            continue;
        }
        const std::optional<QString> expansion = term.expansion();
        if (expansion && expansion->contains(wanted, Qt::CaseInsensitive))
            result << term;
    }
    return result;
}

QString DictionaryScreenModel::countLabel(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

QString DictionaryScreenModel::keytermLine(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" sent with each recording");
}

DictionaryScreenModel::EmptyState DictionaryScreenModel::emptyState(qsizetype termCount, qsizetype filteredCount)
{
    // The total is tested first because an empty dictionary also has nothing left after filtering.
    // Counts of 0 and 0 give noTerms, 5 and 0 give noMatches, 5 and 2 give none.
    if (termCount == 0)
        return EmptyState::noTerms;
    return filteredCount == 0 ? EmptyState::noMatches : EmptyState::none;
}

std::optional<DictionaryScreenModel::FooterStatus> DictionaryScreenModel::footerStatus(
    const std::optional<QString>& lastError, bool isLoading)
{
    if (lastError)
        return FooterStatus { *lastError, true };
    if (isLoading)
        return FooterStatus { QStringLiteral("syncing\u2026"), false };
    return std::nullopt;
}

QString DictionaryScreenModel::deleteButtonTitle(const QString& term)
{
    return QStringLiteral("Delete \"") + term + QLatin1Char('"');
}

// --- what the view binds ---

void DictionaryScreenModel::setQuery(const QString& query)
{
    // Writing back the same text neither filters again nor signals.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    updateRows();
}

bool DictionaryScreenModel::showsSearch() const
{
    return showsSearch(m_vocabulary ? m_vocabulary->terms().size() : 0, m_query, m_searchRequested);
}

DictionaryScreenModel::EmptyState DictionaryScreenModel::emptyState() const
{
    // The row count stands for the filtered count, so this is right only after the rows have been
    // set; updateRows() keeps that order.
    return emptyState(m_vocabulary ? m_vocabulary->terms().size() : 0, m_rows->rowCount());
}

namespace {

// Translates the screen's state into the kind the empty-state texts are keyed by. The state none
// has no counterpart and becomes nullopt, which the four getters below turn into an empty string.
std::optional<DictionaryEmptyState::Kind> emptyKind(DictionaryScreenModel::EmptyState state)
{
    switch (state) {
    case DictionaryScreenModel::EmptyState::noTerms:
        return DictionaryEmptyState::Kind::noTerms;
    case DictionaryScreenModel::EmptyState::noMatches:
        return DictionaryEmptyState::Kind::noMatches;
    case DictionaryScreenModel::EmptyState::none:
        break;
    }
    return std::nullopt;
}

} // namespace

QString DictionaryScreenModel::emptyGlyph() const
{
    const auto kind = emptyKind(emptyState());
    return kind ? DictionaryEmptyState::glyph(*kind) : QString();
}

QString DictionaryScreenModel::emptyTitle() const
{
    const auto kind = emptyKind(emptyState());
    return kind ? DictionaryEmptyState::title(*kind) : QString();
}

QString DictionaryScreenModel::emptyMessage() const
{
    const auto kind = emptyKind(emptyState());
    return kind ? DictionaryEmptyState::message(*kind, m_query, learnsFromEdits()) : QString();
}

QString DictionaryScreenModel::emptyActionTitle() const
{
    const auto kind = emptyKind(emptyState());
    return kind ? DictionaryEmptyState::actionTitle(*kind) : QString();
}

QString DictionaryScreenModel::footerStatus() const
{
    if (!m_vocabulary)
        return {};
    const auto status = footerStatus(m_vocabulary->lastError(), m_vocabulary->isLoading());
    return status ? status->text : QString();
}

bool DictionaryScreenModel::footerIsError() const
{
    // Matches the static footerStatus(), where an error wins over loading, so the flag is true
    // exactly when the text shown is the error.
    return m_vocabulary && m_vocabulary->lastError().has_value();
}

bool DictionaryScreenModel::explainerShown() const
{
    return !m_defaults->boolValue(SettingsKeys::dictionaryExplainerDismissed, false);
}

bool DictionaryScreenModel::learnsFromEdits() const
{
    return DictionaryLearningSettings::learnFromEdits(*m_defaults);
}

QString DictionaryScreenModel::explainerLearningText() const
{
    return DictionaryExplainer::learningText(learnsFromEdits());
}

QList<DictionaryExplainer::Chip> DictionaryScreenModel::chips() const
{
    return m_vocabulary ? DictionaryExplainer::termChips(m_vocabulary->terms()) : QList<DictionaryExplainer::Chip> {};
}

QString DictionaryScreenModel::deleteButtonTitle() const
{
    return m_pendingDelete ? deleteButtonTitle(m_pendingDelete->term) : QString();
}

void DictionaryScreenModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    updateCommands();
}

// Offers or withdraws both commands from the current state. It has to run after each change of
// m_active or m_pendingDelete, the two inputs of the decision.
void DictionaryScreenModel::updateCommands()
{
    // Not while the confirmation is up: a new entry or a search would open behind it.
    const bool lend = m_active && !m_pendingDelete;
    // The handlers hold a guarded pointer, so one that is called after the screen is destroyed
    // does nothing.
    QPointer<DictionaryScreenModel> self(this);
    m_newCommand.update(lend, QString::fromLatin1(newCommandTitle), [self] {
        if (self)
            self->addNew();
    });
    m_findCommand.update(lend, QString::fromLatin1(findCommandTitle), [self] {
        if (self)
            self->find();
    });
}

// --- what the view does ---

void DictionaryScreenModel::addNew()
{
    m_environment.presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::newEntry()));
}

void DictionaryScreenModel::edit(const QString& id)
{
    if (const std::optional<VocabularyTerm> term = termOf(id))
        m_environment.presentModal(ModalKind::vocabularyTerm(VocabularyTermEdit::of(*term)));
}

void DictionaryScreenModel::requestDelete(const QString& id)
{
    const std::optional<VocabularyTerm> term = termOf(id);
    if (!term)
        return;
    // Keeps a copy of the term, not a reference into the service's list, so the dialog's button
    // title stays the same if the list changes while it is open.
    m_pendingDelete = term;
    emit pendingDeleteChanged();
    updateCommands();
}

void DictionaryScreenModel::confirmDelete()
{
    if (!m_pendingDelete)
        return;
    // The id is taken out first because cancelDelete() empties m_pendingDelete. That call also
    // closes the dialog and makes New and Find available again before the deletion starts.
    const QUuid id = m_pendingDelete->id;
    cancelDelete();
    fireAndForget(runDelete(m_vocabulary, id));
}

void DictionaryScreenModel::cancelDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    emit pendingDeleteChanged();
    updateCommands();
}

void DictionaryScreenModel::toggleFavorite(const QString& id)
{
    const std::optional<VocabularyTerm> term = termOf(id);
    if (!term || m_togglesUnderWay.contains(term->id))
        return;
    // Marked before the coroutine starts: it runs at once up to its first suspension and could
    // even finish there. Its remove() would then precede this insert, and the term could not be
    // starred again.
    m_togglesUnderWay.insert(term->id);
    fireAndForget(runToggle(this, m_vocabulary, term->id));
}

void DictionaryScreenModel::refresh()
{
    if (m_vocabulary)
        m_vocabulary->refresh();
}

void DictionaryScreenModel::dismissExplainer()
{
    // Emits nothing itself; the settings handler connected in start() announces the card's change
    // when this key is reported.
    m_defaults->setValue(SettingsKeys::dictionaryExplainerDismissed, true);
}

void DictionaryScreenModel::find()
{
    if (!m_searchRequested) {
        m_searchRequested = true;
        // showsSearch is bound to listChanged, so this lets the field appear before the focus
        // request below. Later calls only ask for focus again.
        emit listChanged();
    }
    emit focusSearchRequested();
}

void DictionaryScreenModel::emptyAction()
{
    if (emptyState() == EmptyState::noMatches)
        clearQuery();
    else
        addNew();
}

// Static, with guarded pointers by value, because the wait may outlast the screen or the service.
// The coroutine's frame owns these copies.
QCoro::Task<> DictionaryScreenModel::runToggle(
    QPointer<DictionaryScreenModel> self, QPointer<VocabularyService> vocabulary, QUuid id)
{
    if (vocabulary) {
        auto toggling = vocabulary->toggleFavorite(id);
        co_await toggling;
    }
    // Checked after the wait, when the screen may be gone. The id is released even if the service
    // had already disappeared, so the mark does not outlive the attempt.
    if (self)
        self->m_togglesUnderWay.remove(id);
}

QCoro::Task<> DictionaryScreenModel::runDelete(QPointer<VocabularyService> vocabulary, QUuid id)
{
    if (!vocabulary)
        co_return;
    auto deleting = vocabulary->deleteTerm(id);
    co_await deleting;
}

void DictionaryScreenModel::termsChanged()
{
    // Recounted before dictionaryChanged goes out, because the keyterm line reads the stored count
    // when the signal arrives. The chips need no such step, as they are built from the service's
    // list on each read.
    if (m_vocabulary)
        m_keytermCount = VocabularyWire::keyterms(m_vocabulary->terms()).size();
    emit dictionaryChanged();
    updateRows();
}

void DictionaryScreenModel::updateRows()
{
    // Rows first, then the signal, as the count label and the empty state read the row count. The
    // signal goes out even if the rows are unchanged: going from "zz" to "zzz" may leave the list
    // empty, yet the message takes the new query.
    m_rows->setTerms(filtered(m_vocabulary ? m_vocabulary->terms() : QList<VocabularyTerm>(), m_query));
    emit listChanged();
}

std::optional<VocabularyTerm> DictionaryScreenModel::termOf(const QString& id) const
{
    // The view passes ids as text. One that does not parse, or whose term has left the list
    // meanwhile, gives nullopt, and the callers then do nothing. The result is a copy, independent
    // of the service's list.
    const std::optional<QUuid> uuid = parseCanonicalUuid(id);
    if (!uuid || !m_vocabulary)
        return std::nullopt;
    for (const VocabularyTerm& term : m_vocabulary->terms())
        if (term.id == *uuid)
            return term;
    return std::nullopt;
}

} // namespace quorvik
