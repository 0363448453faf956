#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace quorvik {

// The frame that hands a prepared socket to one capture.
struct LiveStartMessage {
    QString type = QStringLiteral("start");
    QString encoding = QStringLiteral("linear16");
    int sample_rate = 16000;
    int channels = 1;
    bool cleanup = false;
    QStringList fillerWords; // empty when filler-word removal is off
    QStringList vocabulary;
    std::optional<QString> app_bundle_id; // left out when unknown, never null
    std::optional<QUuid> clientRecordingId; // upper case on the wire; left out when absent

    bool operator==(const LiveStartMessage&) const = default;

    // The compact JSON text; nothing when a string is not valid Unicode. The client then
    // sends LiveTranscriptionClient::fallbackStartFrame instead.
    std::optional<QString> encoded() const;
};

} // namespace quorvik
