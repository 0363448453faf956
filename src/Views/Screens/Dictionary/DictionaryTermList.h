#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The rows the Dictionary screen lists, in the order given. A new list with the same
// entries in the same order updates the rows in place (a star, a new replacement), so
// the views keep their hover; any other change rebuilds them.
class DictionaryTermList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Dictionary screen's model")
public:
    enum Role {
        termIDRole = Qt::UserRole + 1,
        termRole,
        expansionRole,
        isFavoriteRole,
        isLearnedRole,
        isLastRole,
    };

    explicit DictionaryTermList(QObject* parent = nullptr);

    void setTerms(const QList<VocabularyTerm>& terms);
    const QList<VocabularyTerm>& terms() const { return m_terms; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<VocabularyTerm> m_terms;
};

} // namespace quorvik
