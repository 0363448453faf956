#pragma once

#include "Assistant/AssistantResult.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quorvik {

// One question asked with the Ask gesture and what came back.
struct AskHistoryEntry {
    enum class Kind { answer, action };

    QUuid id;
    QDateTime createdAt;
    QString question;
    QString answer; // the answer itself, or the text that came with an action
    Kind kind = Kind::answer;
    QList<AssistantSource> sources; // empty for an action
    std::optional<QUrl> actionURL; // absent for an answer

    bool operator==(const AskHistoryEntry&) const = default;

    // A new entry with a random id.
    static AskHistoryEntry fromResult(
        const QString& question, const AssistantResult& result, const QDateTime& createdAt);

    // "answer" and "action"; any other text has no kind.
    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);
};

} // namespace quorvik

Q_DECLARE_TYPEINFO(quorvik::AskHistoryEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(quorvik::AskHistoryEntry)
