#pragma once

#include <QByteArray>

#include <optional>

namespace quorvik {

// Who is at the other end of a loopback TCP connection. Anything on this machine can
// reach 127.0.0.1, and the sign-in page signs in whoever asks as the machine's user:
// so only connections from processes of the user the backend runs as are served.
// Linux names the owner of every TCP socket in /proc/net/tcp (and tcp6). The program
// asks the same of a backend it finds listening: whose is it?
namespace LoopbackPeer {

// The owner of the socket whose local port is `peerPort` and whose remote port is
// `ourPort`, from the text of /proc/net/tcp or /proc/net/tcp6.
std::optional<unsigned> ownerIn(const QByteArray& table, quint16 peerPort, quint16 ourPort);
// From the system's own tables.
std::optional<unsigned> owner(quint16 peerPort, quint16 ourPort);
// The owner of the socket listening on the port (its remote port is 0).
std::optional<unsigned> listenerOwner(quint16 port);

} // namespace LoopbackPeer
} // namespace quorvik
