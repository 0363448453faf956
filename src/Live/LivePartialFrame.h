#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorvik {

// The server sends a partial transcript twice a second while audio streams, nearly always
// as exactly {"type":"partial","text":"..."}. This reads that one shape in a single pass,
// with no JSON document: the text of a frame holding those two string members and nothing
// else, in either order, with JSON's whitespace and escapes. Anything else (another
// member, a duplicate, a nested value, an escaped surrogate, a lone surrogate, a frame that
// is not JSON) gives nothing, and the frame is read by the full strict decoding, which
// decides whether it is accepted; whatever this accepts, that decoding reads the same.
namespace LivePartialFrame {

std::optional<QString> text(QStringView frame);

} // namespace LivePartialFrame

} // namespace quorvik
