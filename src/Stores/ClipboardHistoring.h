#pragma once

#include "Stores/ClipboardEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorvik {

// The dictation history as the pipeline and History editing use it.
class ClipboardHistoring {
public:
    enum class ConditionalReplace { replaced, textChanged, failed };

    virtual ~ClipboardHistoring() = default;

    virtual QList<ClipboardEntry> entries() const = 0;
    // True when the entry was written. `source` is the application's id.
    virtual QCoro::Task<bool> add(std::optional<QUuid> id, QString text, std::optional<QString> source,
        std::optional<QString> windowName, bool aiProcessed, std::optional<QByteArray> audio)
        = 0;
    virtual std::optional<ClipboardEntry> latest() const = 0;
    // Writes the entry anew as add() does (stamped now, so it moves to the top), in one
    // transaction that writes only while the stored row still holds `expectedText`:
    // a text the user saved meanwhile is never overwritten (`textChanged`).
    virtual QCoro::Task<ConditionalReplace> replaceIfTextIs(QUuid id, QString expectedText, QString text,
        std::optional<QString> source, std::optional<QString> windowName, bool aiProcessed)
        = 0;
    virtual QCoro::Task<bool> updateText(QUuid id, QString text) = 0;
    virtual QCoro::Task<> deleteEntry(QUuid id) = 0;
    virtual QCoro::Task<> clear() = 0;
    // The entry's saved recording (a file URL), when one is known.
    virtual std::optional<QUrl> audioURL(const QUuid& id) const = 0;
    // Ends true once the entry's recording is on disk and audioURL(id) gives it; false
    // when keeping recordings is off, nothing was saved, or the save failed.
    virtual QCoro::Task<bool> recordingSaved(QUuid id) = 0;

    // Which user's files are attached: it changes on every attach and every detach, so
    // that work begun for one account can tell when another's files have taken their place.
    virtual quint64 attachment() const { return 0; }

    // Without an id and without audio.
    QCoro::Task<bool> add(
        QString text, std::optional<QString> source, std::optional<QString> windowName, bool aiProcessed)
    {
        return add(std::nullopt, std::move(text), std::move(source), std::move(windowName), aiProcessed, std::nullopt);
    }
};

} // namespace quorvik
