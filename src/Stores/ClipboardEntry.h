#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// One dictation in the history.
struct ClipboardEntry {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(QString sourceBundleID READ sourceBundleIDText CONSTANT)
    Q_PROPERTY(QString windowName READ windowNameText CONSTANT)
    Q_PROPERTY(bool aiProcessed MEMBER aiProcessed CONSTANT)
    Q_PROPERTY(bool userEdited MEMBER userEdited CONSTANT)
    Q_PROPERTY(QString displayText READ displayText CONSTANT)

public:
    QUuid id;
    QString text;
    QDateTime createdAt;
    std::optional<QString> sourceBundleID;
    std::optional<QString> windowName;
    bool aiProcessed = false;
    // The user saved this text in History: it is theirs, and nothing writes over it.
    bool userEdited = false;

    bool operator==(const ClipboardEntry&) const = default;

    // The text, or "No transcription" when it is blank; a non-blank text keeps its own
    // surrounding white space.
    QString displayText() const;
    // The entry with the text the user saved in its place.
    ClipboardEntry editedTo(QString newText) const;

    QString sourceBundleIDText() const { return sourceBundleID.value_or(QString()); }
    QString windowNameText() const { return windowName.value_or(QString()); }
};

} // namespace quorvik

// Its members all move by a plain memory copy, so lists of entries grow by realloc.
Q_DECLARE_TYPEINFO(quorvik::ClipboardEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(quorvik::ClipboardEntry)
