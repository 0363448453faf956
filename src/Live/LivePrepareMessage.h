#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvik {

// The first frame on a new live socket: warm the provider up for 16 kHz mono linear16
// with these vocabulary terms.
struct LivePrepareMessage {
    QString type = QStringLiteral("prepare");
    bool prewarm_provider = true;
    QString encoding = QStringLiteral("linear16");
    int sample_rate = 16000;
    int channels = 1;
    QStringList vocabulary;

    bool operator==(const LivePrepareMessage&) const = default;

    // The compact JSON text; nothing when a string is not valid Unicode (an unpaired
    // surrogate), which JSON text cannot carry.
    std::optional<QString> encoded() const;
};

} // namespace quorvik
