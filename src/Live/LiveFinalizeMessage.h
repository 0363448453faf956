#pragma once

#include <QString>

namespace quorvik {

// The end of a capture's audio: the number of audio bytes sent on this socket, which a
// final must confirm.
struct LiveFinalizeMessage {
    QString type = QStringLiteral("finalize");
    qint64 expected_audio_bytes = 0;

    bool operator==(const LiveFinalizeMessage&) const = default;

    // Holds no free text, so it always encodes.
    QString encoded() const;
};

} // namespace quorvik
