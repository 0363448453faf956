#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QtGlobal>

namespace quorvik::test {

// Tests of what the user sees keep their pictures when QUORVIK_SCREENSHOT_DIR names a
// folder (`scripts/screenshots` fills docs/screenshots/ this way): `name` without the
// extension, by convention "<screen>-<state>-<light|dark>". Without the variable nothing
// is written. False when the picture should have been written and was not.
inline bool keepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUORVIK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    // Quality 0 is the PNG writer's strongest compression: the pictures are committed.
    return image.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG", 0);
}

// The rows of a test kept in both themes: a bool column "dark", light first.
inline void themes()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

} // namespace quorvik::test
