#pragma once

#include "Vocabulary/VocabularyManaging.h"

#include <QDateTime>
#include <QSet>

namespace quorvik::test {

// A dictionary in memory for correction learning's and the editors' tests. learn()
// inserts every phrase not listed in `declinedPhrases` as a learned term;
// undoLearned() deletes every id except those in `undeletable`. Both record what they
// were asked, as add() and update() do; those two answer `saveFailure`.
class FakeVocabulary final : public VocabularyManaging {
public:
    QList<VocabularyTerm> list;
    QSet<QString> declinedPhrases;
    QSet<QUuid> undeletable;
    QList<QStringList> learnCalls;
    QList<QList<QUuid>> undoCalls;
    struct Save {
        std::optional<QUuid> id; // none: an add
        QString term;
        std::optional<QString> replacement;
    };
    QList<Save> saves;
    std::optional<QString> saveFailure;

    static VocabularyTerm term(const QString& text, VocabularyTermSource source = VocabularyTermSource::learned)
    {
        return VocabularyTerm { QUuid::createUuid(), text, std::nullopt, false,
            QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), source };
    }

    const QList<VocabularyTerm>& terms() const override { return list; }
    QCoro::Task<> load() override { co_return; }
    QCoro::Task<std::optional<QString>> add(QString term, std::optional<QString> replacement) override
    {
        saves << Save { std::nullopt, term, replacement };
        co_return saveFailure;
    }
    QCoro::Task<std::optional<QString>> update(QUuid id, QString term, std::optional<QString> replacement) override
    {
        saves << Save { id, term, replacement };
        co_return saveFailure;
    }
    QCoro::Task<> deleteTerm(QUuid) override { co_return; }
    QCoro::Task<> toggleFavorite(QUuid) override { co_return; }

    QCoro::Task<QList<VocabularyTerm>> learn(QStringList phrases) override
    {
        learnCalls << phrases;
        QList<VocabularyTerm> inserted;
        for (const QString& p : phrases)
            if (!declinedPhrases.contains(p))
                inserted << term(p);
        list << inserted;
        co_return inserted;
    }

    QCoro::Task<> undoLearned(QList<QUuid> ids) override
    {
        undoCalls << ids;
        list.removeIf([&](const VocabularyTerm& t) {
            return ids.contains(t.id) && !undeletable.contains(t.id) && t.source == VocabularyTermSource::learned;
        });
        co_return;
    }
};

} // namespace quorvik::test
