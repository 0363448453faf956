#pragma once

#include <QString>

namespace quorvik::test {

// A final the client accepts for a stream of `bytes`: cleaned, verified, complete;
// `extra` adds members (each led by a comma).
inline QString validFinal(qint64 bytes, const QString& extra = {})
{
    return QStringLiteral(R"({"type":"final","text":"Hello there.","raw":"hello there","complete":true,)"
                          R"("ai_succeeded":true,"audio_bytes":%1,"transcript_revision":1,"finish_reason":"stop",)"
                          R"("integrity_verified":true,"truncated":false%2})")
        .arg(bytes)
        .arg(extra);
}

} // namespace quorvik::test
