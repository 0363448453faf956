#pragma once

#include "Live/LiveServerMessage.h"
#include "Live/LiveStartMessage.h"
#include "Live/LiveTranscriptionError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quorvik {

// The client of the live transcription socket. The wire values it sends and accepts.
class LiveTranscriptionClient {
public:
    using ServerMessage = LiveServerMessage;
    using StartMessage = LiveStartMessage;

    // Keep-alive while prepared and idle, written by hand: {"type":"ping"}.
    static constexpr char pingFrame[] = "{\"type\":\"ping\"}";
    // Sent when the start frame cannot be encoded: no clean-up, filler words,
    // vocabulary, bundle or recording id.
    static constexpr char fallbackStartFrame[]
        = "{\"type\":\"start\",\"encoding\":\"linear16\",\"sample_rate\":16000,\"channels\":1}";

    // The endpoint's own query items first, untouched, then "long_window=1", then one
    // "vocab" per term in order (duplicates and empty terms kept). Each added name and
    // value is percent-encoded whole, so "+", "&", "=" and "#" in a term stay inside
    // its item and a space is %20. An endpoint that is not a valid URL comes back as is.
    static QUrl connectionURL(const QUrl& endpoint, const QStringList& vocabulary);
    // One server frame's text; nothing when it is not valid Unicode, not a JSON object,
    // has no string "type" or a wrongly typed member.
    static std::optional<ServerMessage> decodeFrame(const QString& text);
    // A binary server frame as text, only when its bytes are valid UTF-8.
    static std::optional<QString> binaryFrameText(const QByteArray& bytes);
    // Why a socket failed while being prepared: the usage limit when the upgrade was
    // refused with 402, the last "error" frame's code is "usage_limit_reached"
    // (case-sensitive) or the close code is 4402; otherwise a failed connection.
    static LiveTranscriptionError prepareFailure(
        std::optional<int> upgradeStatus, const std::optional<QString>& serverErrorCode, std::optional<int> closeCode);
};

} // namespace quorvik
