#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The texts of the Dictionary screen's explainer card and its chips: one that adds a
// word, then one for each of the first terms, which opens that term for editing.
namespace DictionaryExplainer {

inline constexpr qsizetype maxTermChips = 6;

struct Chip {
    Q_GADGET
    QML_VALUE_TYPE(dictionaryChip)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString help MEMBER help)
public:
    QUuid id; // the term's
    QString label; // "term", or "term → expansion"
    QString help; // the tooltip: the term in curly quotes, never the replacement

    bool operator==(const Chip&) const = default;
    QString idText() const { return id.toString(QUuid::WithoutBraces); }
};

// The chips of the first `maxTermChips` terms, in their order.
QList<Chip> termChips(const QList<VocabularyTerm>& terms);
// The sentence on learning from corrections, as the setting stands.
QString learningText(bool learnsFromEdits);

} // namespace DictionaryExplainer
} // namespace quorvik
