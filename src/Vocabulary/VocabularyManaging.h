#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvik {

// The personal dictionary as correction learning, the post-paste edit watcher and
// History editing see it. Lives on the main thread; no operation fails: manual ones
// report through the service's published error, learning only to the log. Adding and
// updating also hand their failure's description back to the caller (nothing when the
// change was stored, or dropped because the account changed meanwhile), so a form can
// offer what was typed again.
class VocabularyManaging {
public:
    virtual ~VocabularyManaging() = default;

    // The attached user's dictionary in display order.
    virtual const QList<VocabularyTerm>& terms() const = 0;

    // Reloads the list from the backend.
    virtual QCoro::Task<> load() = 0;
    virtual QCoro::Task<std::optional<QString>> add(QString term, std::optional<QString> replacement) = 0;
    virtual QCoro::Task<std::optional<QString>> update(QUuid id, QString term, std::optional<QString> replacement) = 0;
    virtual QCoro::Task<> deleteTerm(QUuid id) = 0;
    virtual QCoro::Task<> toggleFavorite(QUuid id) = 0;
    // Stores the learnable phrases as learned terms; the terms inserted now, in the
    // order of their phrases.
    virtual QCoro::Task<QList<VocabularyTerm>> learn(QStringList phrases) = 0;
    // Deletes the learned terms among `ids`; read `terms()` afterwards to see which went.
    virtual QCoro::Task<> undoLearned(QList<QUuid> ids) = 0;
};

} // namespace quorvik
