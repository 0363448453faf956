#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace quorvik {

// SHA-256 through the system's libcrypto, whose processor-accelerated code checks a
// 600 MB model folder in well under the 2 s a load may spend on it (Qt's own digest
// takes several times longer).
class ParakeetSha256 {
public:
    ParakeetSha256();
    ~ParakeetSha256();
    ParakeetSha256(const ParakeetSha256&) = delete;
    ParakeetSha256& operator=(const ParakeetSha256&) = delete;

    void addData(QByteArrayView bytes);
    // Lower-case hex; the digest is finished afterwards.
    QByteArray hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace quorvik
