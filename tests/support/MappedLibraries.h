#pragma once

#include <QByteArrayList>
#include <QFile>

namespace quorvik::test {

// Whether this process has mapped a library whose file name holds any of `names`
// ("libavcodec.so"): what a launch loads, as the dynamic loader left it.
inline bool anyLibraryMapped(const QByteArrayList& names)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = maps.readAll();
    for (const QByteArray& name : names)
        if (all.contains(name))
            return true;
    return false;
}

} // namespace quorvik::test
