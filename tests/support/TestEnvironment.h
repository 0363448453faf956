#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quorvik::test {

// The folder of fixture files shipped with the tests (tests/data).
QString testDataDir();

// Points HOME and the XDG data and config folders at a fresh temporary folder for
// as long as it lives, so a test never reads or writes the user's own files.
class ScopedTempHome {
public:
    ScopedTempHome();
    ~ScopedTempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[3];
    bool m_had[3] = {};
};

} // namespace quorvik::test
