/*
 * Composes the explainer card's texts from the arguments alone and keeps no state, so a caller has
 * to ask again once the terms or the learning setting change.
 */
#include "Views/Screens/Dictionary/DictionaryExplainer.h"

#include "Config/AppConstants.h"

namespace quorvik::DictionaryExplainer {

QList<Chip> termChips(const QList<VocabularyTerm>& terms)
{
    QList<Chip> chips;
    // first() needs a count within the list, hence the min(): 4 terms give 4 chips, 9 terms give
    // 6.
    for (const VocabularyTerm& term : terms.first(std::min(terms.size(), maxTermChips))) {
        const std::optional<QString> expansion = term.expansion();
        chips << Chip { term.id, expansion ? term.term + QStringLiteral(" \u2192 ") + *expansion : term.term,
            QStringLiteral("Edit \u201C") + term.term + QStringLiteral("\u201D") };
    }
    return chips;
}

QString learningText(bool learnsFromEdits)
{
    if (learnsFromEdits)
        return AppConstants::appName()
            + QStringLiteral(" also learns names and terms when you correct them. Learned words are marked, and you "
                             "can remove them anytime. Turn this off in Settings \u203A General.");
    return QStringLiteral("Learning from your edits is off. Turn it on in Settings \u203A General to add corrected "
                          "names and terms automatically.");
}

} // namespace quorvik::DictionaryExplainer
