/*
 * Edits one dictionary entry as two raw texts and a switch that decides whether the second text
 * counts. The trimmed getters apply that switch, and the length, the validity check and the draft
 * are all built on them, so they agree on what the entry is. The setters emit changed() only for a
 * real change, which also runs formChanged.
 */
#include "Views/Modals/EditVocabularyTermModel.h"

#include "Utilities/TextUnits.h"

namespace quorvik {

// The texts are copied from m_edit and not from the parameter, which has been moved from by then.
// This depends on m_edit being declared before them. The switch starts on when the entry has a
// replacement that is more than whitespace.
EditVocabularyTermModel::EditVocabularyTermModel(VocabularyTermEdit edit, WindowEnvironment environment, OnSave onSave,
    OnClose onClose, std::optional<QString> error, QObject* parent)
    : ModalFormModel(std::move(environment), std::move(onClose), parent)
    , m_edit(std::move(edit))
    , m_onSave(std::move(onSave))
    , m_error(std::move(error))
    , m_term(m_edit.term)
    , m_replacement(m_edit.replacement)
    , m_isCorrection(!TextUnits::trimWhitespaceAndNewlines(m_edit.replacement).isEmpty())
{
    connect(this, &EditVocabularyTermModel::changed, this, &EditVocabularyTermModel::formChanged);
    // Run once by hand, since the starting texts emit no changed().
    formChanged();
}

void EditVocabularyTermModel::setTerm(const QString& term)
{
    if (m_term == term)
        return;
    m_term = term;
    emit changed();
}

void EditVocabularyTermModel::setReplacement(const QString& replacement)
{
    if (m_replacement == replacement)
        return;
    m_replacement = replacement;
    emit changed();
}

void EditVocabularyTermModel::setCorrection(bool on)
{
    if (m_isCorrection == on)
        return;
    // Set before either signal goes out, so a handler reading the switch or the trimmed
    // replacement sees the new state. Focus is requested after changed(), and only when a term is
    // already there to be corrected.
    m_isCorrection = on;
    emit changed();
    // Both texts stay: a replacement typed before the switch went off comes back.
    if (on && !trimmedTerm().isEmpty())
        emit focusReplacementRequested();
}

QString EditVocabularyTermModel::title() const
{
    return isNew() ? QStringLiteral("Add to dictionary") : QStringLiteral("Edit entry");
}

QString EditVocabularyTermModel::subtitle() const
{
    return QStringLiteral(
        "Everything here goes out with each recording, so dictation writes these words the way you do.");
}

QString EditVocabularyTermModel::primaryTitle() const
{
    return isNew() ? QStringLiteral("Add word") : QStringLiteral("Save");
}

QString EditVocabularyTermModel::saveCommandTitle() const
{
    return isNew() ? QStringLiteral("Add Dictionary Entry") : QStringLiteral("Save Dictionary Entry");
}

QString EditVocabularyTermModel::correctionHelp()
{
    return QStringLiteral("Off: the word is spelled right, dictation just doesn't know it \u2014 add it and it comes "
                          "back spelled your way.\n"
                          "On: dictation hears one thing and should write another \u2014 \"affect\" for \"effect\", "
                          "or \"btw\" for \"by the way\".");
}

QString EditVocabularyTermModel::trimmedTerm() const
{
    return TextUnits::trimWhitespaceAndNewlines(m_term);
}

QString EditVocabularyTermModel::trimmedReplacement() const
{
    // With the switch off the typed replacement is hidden here and not erased, so the length and
    // the draft treat the entry as a plain word.
    return m_isCorrection ? TextUnits::trimWhitespaceAndNewlines(m_replacement) : QString();
}

int EditVocabularyTermModel::composedLength() const
{
    const QString replacement = trimmedReplacement();
    // The arrow and its spaces count as four characters: "btw" with "by the way" gives 3 + 4 + 10
    // = 17, and the counter reads "17 / 80".
    const QString composed
        = replacement.isEmpty() ? trimmedTerm() : trimmedTerm() + QStringLiteral(" -> ") + replacement;
    return static_cast<int>(TextUnits::graphemeCount(composed));
}

QString EditVocabularyTermModel::counterText() const
{
    return QString::number(composedLength()) + QStringLiteral(" / ") + QString::number(lengthLimit);
}

bool EditVocabularyTermModel::saveDisabled() const
{
    if (trimmedTerm().isEmpty())
        return true;
    // A correction without a replacement would be composed like a plain word, so it is held back
    // until the text is filled in or the switch goes off.
    if (m_isCorrection && trimmedReplacement().isEmpty())
        return true;
    // Exactly 80 characters can still be saved.
    return composedLength() > lengthLimit;
}

VocabularyDraft EditVocabularyTermModel::draft() const
{
    return { trimmedTerm(), trimmedReplacement() };
}

bool EditVocabularyTermModel::handOver()
{
    if (m_onSave)
        m_onSave(draft());
    return true;
}

} // namespace quorvik
