/*
 * Holds its own copy of the filtered terms and serves it to the view by role. setTerms() is the
 * one way in and picks the mildest signal that is still correct: none for an equal list, a data
 * change for the same ids in the same order, a reset otherwise.
 */
#include "Views/Screens/Dictionary/DictionaryTermList.h"

#include <algorithm>

namespace quorvik {

DictionaryTermList::DictionaryTermList(QObject* parent)
    : QAbstractListModel(parent)
{
}

void DictionaryTermList::setTerms(const QList<VocabularyTerm>& terms)
{
    if (terms == m_terms)
        return;
    // The sizes must be compared first, since this form of std::equal reads as many elements from
    // the second list as the first one has.
    const bool sameEntries = terms.size() == m_terms.size()
        && std::equal(terms.begin(), terms.end(), m_terms.begin(),
            [](const VocabularyTerm& a, const VocabularyTerm& b) { return a.id == b.id; });
    if (sameEntries) {
        m_terms = terms;
        // There is at least one row here, as two empty lists are equal and returned above; the
        // last index is therefore valid. Naming no roles marks them all as changed.
        emit dataChanged(index(0), index(int(m_terms.size()) - 1));
        return;
    }
    beginResetModel();
    m_terms = terms;
    endResetModel();
}

int DictionaryTermList::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent reports 0.
    return parent.isValid() ? 0 : int(m_terms.size());
}

QVariant DictionaryTermList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_terms.size())
        return {};
    const VocabularyTerm& term = m_terms.at(index.row());
    switch (role) {
    case termIDRole:
        return term.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case termRole:
        return term.term;
    case expansionRole:
        return term.expansion().value_or(QString());
    case isFavoriteRole:
        return term.isFavorite;
    case isLearnedRole:
        return term.source == VocabularyTermSource::learned;
    case isLastRole:
        // Depends on the list's length, which changes only through a reset, so the views do not
        // keep an outdated value.
        return index.row() == m_terms.size() - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> DictionaryTermList::roleNames() const
{
    return {
        { termIDRole, "termID" },
        { termRole, "term" },
        { expansionRole, "expansion" },
        { isFavoriteRole, "isFavorite" },
        { isLearnedRole, "isLearned" },
        { isLastRole, "isLast" },
    };
}

} // namespace quorvik
