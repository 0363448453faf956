/*
 * Finds the user id that owns a TCP socket by matching its two ports against rows of the kernel's
 * socket tables, IPv4 first and then IPv6.
 */
#include "Linux/Desktop/LoopbackPeer.h"

#include <QFile>
#include <QList>

namespace quorvik::LoopbackPeer {

namespace {

// The port of an "address:port" field, both in hexadecimal.
std::optional<quint16> portOf(const QByteArray& field)
{
    const qsizetype colon = field.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    // For example, "0100007F:1F90" gives 0x1F90, which is 8080.
    const uint port = field.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xFFFF)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<unsigned> ownerIn(const QByteArray& table, quint16 peerPort, quint16 ourPort)
{
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 because the first line holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl, local_address, rem_address, st, tx:rx, tr:when, retrnsmt, uid, ...
        if (fields.size() < 8 || portOf(fields[1]) != peerPort || portOf(fields[2]) != ourPort)
            continue;
        bool ok = false;
        const unsigned uid = fields[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<unsigned> owner(quint16 peerPort, quint16 ourPort)
{
    for (const char* path : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(path));
        // A table that cannot be opened is passed over, and the other one may still hold the
        // socket.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const auto found = ownerIn(file.readAll(), peerPort, ourPort))
            return found;
    }
    return std::nullopt;
}

std::optional<unsigned> listenerOwner(quint16 port)
{
    return owner(port, 0);
}

} // namespace quorvik::LoopbackPeer
