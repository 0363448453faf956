/*
 * Carries one edit from loading the text to the terms learned from it. beginEditing() takes the
 * text as both draft and original, save() stores the trimmed draft and then, if the setting
 * allows, has the two texts analysed for terms, and undoLearned() takes those terms back. The
 * properties share the one `changed` signal, emitted after each group of state changes. save()
 * copies what it needs before its first suspension and afterwards reaches the model only through a
 * QPointer.
 */
#include "Views/Screens/History/HistoryEditModel.h"

#include "Config/UserDefaults.h"
#include "Indicator/IndicatorLearnedTermsNotice.h"
#include "Stores/ClipboardHistoring.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"
#include "Vocabulary/DictionaryLearningAnalyzing.h"
#include "Vocabulary/DictionaryLearningSettings.h"
#include "Vocabulary/VocabularyManaging.h"

namespace quorvik {

HistoryEditModel::HistoryEditModel(QUuid entryID, ClipboardHistoring& history, DictionaryLearningAnalyzing& learning,
    VocabularyManaging& vocabulary, const UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_entryID(entryID)
    , m_history(history)
    , m_learning(learning)
    , m_vocabulary(vocabulary)
    , m_defaults(defaults)
{
}

HistoryEditModel::~HistoryEditModel() = default;

void HistoryEditModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit changed();
}

bool HistoryEditModel::canSave() const
{
    if (!m_isEditing || m_isSaving)
        return false;
    const QString trimmed = TextUnits::trimWhitespaceAndNewlines(m_draft);
    // Both sides are trimmed: with the original "Hi " a draft of " Hi" counts as unchanged, while
    // "Hi!" can be saved.
    return !trimmed.isEmpty() && trimmed != TextUnits::trimWhitespaceAndNewlines(m_original);
}

std::optional<QString> HistoryEditModel::learnedMessage() const
{
    if (m_learnedTerms.isEmpty())
        return std::nullopt;
    return IndicatorLearnedTermsNotice::message(m_learnedTerms);
}

void HistoryEditModel::beginEditing(const QString& text)
{
    ++m_editGeneration;
    m_original = text;
    m_draft = text;
    m_errorMessage.reset();
    m_learnedTerms.clear();
    m_isEditing = true;
    emit changed();
    if (DictionaryLearningSettings::learnFromEdits(m_defaults))
        m_learning.prepare();
}

void HistoryEditModel::cancel()
{
    // A running save still needs the draft: if the save is refused, the text stays in the editor
    // for another try.
    if (!m_isEditing || m_isSaving)
        return;
    m_isEditing = false;
    m_draft.clear();
    m_errorMessage.reset();
    emit changed();
}

void HistoryEditModel::startSave()
{
    // QCoro tasks start eagerly, so a save that can run has set m_isSaving before this returns,
    // and a second call finds canSave() false.
    fireAndForget(save());
}

void HistoryEditModel::startUndoLearned()
{
    fireAndForget(undoLearned());
}

QCoro::Task<> HistoryEditModel::save()
{
    if (!canSave())
        co_return;
    // Everything the save needs after its first suspension, in case the model goes.
    const QPointer<HistoryEditModel> self(this);
    const QString original = m_original;
    const QString edited = TextUnits::trimWhitespaceAndNewlines(m_draft);
    const qint64 generation = m_editGeneration;
    const QUuid id = m_entryID;
    ClipboardHistoring& history = m_history;
    DictionaryLearningAnalyzing& learning = m_learning;
    const UserDefaults& defaults = m_defaults;
    const Logger log = m_log;

    m_isSaving = true;
    m_errorMessage.reset();
    emit changed();

    auto updating = history.updateText(id, edited);
    const bool stored = co_await updating;
    if (self) {
        m_isSaving = false;
        if (stored) {
            m_isEditing = false;
            m_draft.clear();
        } else {
            m_errorMessage = QString::fromUtf8(saveErrorText);
        }
        emit changed();
        // Comes after the state is settled, because the screen model reads hasError() in its slot
        // and may then let this model go with deleteLater().
        emit saveFinished(stored);
    }
    if (!stored) {
        log.error(QStringLiteral("History edit not saved"));
        co_return;
    }
    log.info(QStringLiteral("History edit saved (%1 chars)"), qint64(TextUnits::graphemeCount(edited)));
    if (!DictionaryLearningSettings::learnFromEdits(defaults))
        co_return;
    auto analyzing = learning.analyze(original, edited);
    const QList<VocabularyTerm> terms = co_await analyzing;
    if (terms.isEmpty())
        co_return;
    // A beginEditing() during the analysis moved the generation on, say from 1 to 2, and these
    // terms must not appear under the newer edit.
    if (!self || m_editGeneration != generation) {
        log.info(QStringLiteral("Learned %1 term(s); not shown, a newer edit began"), qint64(terms.size()));
        co_return;
    }
    m_learnedTerms = terms;
    emit changed();
}

QCoro::Task<> HistoryEditModel::undoLearned()
{
    QList<QUuid> ids;
    for (const VocabularyTerm& term : std::as_const(m_learnedTerms))
        ids.append(term.id);
    if (ids.isEmpty())
        co_return;
    // Cleared before the await, so a second call finds no ids and ends.
    m_learnedTerms.clear();
    emit changed();
    VocabularyManaging& vocabulary = m_vocabulary;
    auto undoing = vocabulary.undoLearned(ids);
    co_await undoing;
}

} // namespace quorvik
