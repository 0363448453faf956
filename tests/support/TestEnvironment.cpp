/*
 * Swaps environment variables for the whole process on construction and puts them back on
 * destruction, so overlapping instances must end in reverse order.
 */
#include "support/TestEnvironment.h"

#include <QDir>

namespace quorvik::test {

namespace {
const char* const kVariables[3] = { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" };
}

QString testDataDir()
{
    return qEnvironmentVariable("QUORVIK_TEST_DATA");
}

ScopedTempHome::ScopedTempHome()
{
    for (int i = 0; i < 3; ++i) {
        // qgetenv gives an empty array for both an unset and an empty variable; this flag lets the
        // destructor tell them apart.
        m_had[i] = qEnvironmentVariableIsSet(kVariables[i]);
        m_saved[i] = qgetenv(kVariables[i]);
    }
    qputenv("HOME", m_dir.path().toUtf8());
    // Only the path is set; the subfolder is not created here.
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
}

ScopedTempHome::~ScopedTempHome()
{
    for (int i = 0; i < 3; ++i) {
        if (m_had[i])
            qputenv(kVariables[i], m_saved[i]);
        else
            qunsetenv(kVariables[i]);
    }
}

} // namespace quorvik::test
