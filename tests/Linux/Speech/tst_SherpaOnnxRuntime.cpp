/*
 * Checks how the speech library is found, opened and asked to load a model, and how a failure at
 * any of those steps reaches the caller. A runtime is made by a probe of a folder and stays idle
 * until it is queried; the first query opens the library and logs one line, so log captures are
 * set up before the probe. Tests that need the real library skip when it is not in the build tree,
 * while the absent and garbage cases run without it. The last test goes through the model backend,
 * where the manifest check comes before the library.
 */
#include "Linux/Speech/SherpaOnnxRuntime.h"
#include "OnDevice/Parakeet/ParakeetModelBackend.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/Parakeet/ParakeetModelManifest.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace SherpaOnnxRuntimeTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString installed = QStringLiteral(QUORVIK_SHERPA_ONNX_BUILD_DIR);

bool haveLibrary()
{
    return QFileInfo::exists(installed + QStringLiteral("/libsherpa-onnx-c-api.so"));
}

// A model folder whose manifest matches the stand-in files it lists.
void writeModel(const QString& folder)
{
    QDir().mkpath(folder);
    ParakeetModelManifest manifest;
    // Each file is closed before it is hashed, so the 64 bytes are on disk and the manifest's size
    // and SHA-256 describe the finished file.
    for (const QString& name : ParakeetModelFiles::names()) {
        QFile file(folder + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64, 'x'));
        file.close();
        manifest.entries.append({ name, 64, ParakeetModelManifest::sha256OfFile(file.fileName()) });
    }
    QVERIFY(manifest.write(folder));
}

} // namespace

class tst_SherpaOnnxRuntime : public QObject {
    Q_OBJECT
private slots:
    void theInstalledLibraryHasThePinnedVersion()
    {
        if (!haveLibrary())
            QSKIP("the speech library is not in the build tree (scripts/setup fetches it)");
        LogCapture log(QStringLiteral("parakeet-runtime"));
        const auto runtime = SherpaOnnxRuntime::probe(installed);
        // Made, it has opened nothing: the library opens when first asked about.
        QVERIFY(log.lines().isEmpty());
        QVERIFY(runtime->isAvailable());
        QCOMPARE(runtime->version(), QStringLiteral("1.12.40"));
        QCOMPARE(SherpaOnnxRuntime::pinnedVersion(), QStringLiteral("1.12.40"));
        // Comparing the whole list shows that asking for availability and then for the version
        // reports the opening once, not once per query.
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Speech library 1.12.40 ready for Parakeet") });
    }

    // The setup column picks what the folder holds; the reason column is the start of the expected
    // message. A renamed library gives the same reason as an absent one because the lookup goes by
    // file name.
    void aMissingOrForeignLibraryIsUnavailable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("absent") << QStringLiteral("absent") << QStringLiteral("the speech library is not installed");
        QTest::newRow("renamed") << QStringLiteral("renamed") << QStringLiteral("the speech library is not installed");
        QTest::newRow("not a library") << QStringLiteral("garbage")
                                       << QStringLiteral("the speech library did not open");
        QTest::newRow("another version") << QStringLiteral("version")
                                         << QStringLiteral("the speech library is version 1.12.40, not 9.9.9");
    }
    void aMissingOrForeignLibraryIsUnavailable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString folder = dir.path();
        QString version = SherpaOnnxRuntime::pinnedVersion();
        // Only these two rows copy the real library. The version row must get as far as reading
        // 1.12.40 from it before the mismatch with 9.9.9 can be reported, so the ONNX Runtime
        // library is copied beside it.
        if (setup == u"renamed" || setup == u"version") {
            if (!haveLibrary())
                QSKIP("the speech library is not in the build tree");
            const QString name = setup == u"renamed" ? QStringLiteral("libsherpa-renamed.so")
                                                     : QString::fromLatin1(SherpaOnnxRuntime::libraryName);
            QVERIFY(QFile::copy(installed + QStringLiteral("/libsherpa-onnx-c-api.so"), folder + u'/' + name));
            QVERIFY(QFile::copy(
                installed + QStringLiteral("/libonnxruntime.so"), folder + QStringLiteral("/libonnxruntime.so")));
            if (setup == u"version")
                version = QStringLiteral("9.9.9");
        } else if (setup == u"garbage") {
            // The garbage carries the expected library name, so the lookup succeeds and the
            // failure comes from opening it. The file is closed at the end of this block, before
            // the probe.
            QFile file(folder + u'/' + QString::fromLatin1(SherpaOnnxRuntime::libraryName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file");
        }
        LogCapture log(QStringLiteral("parakeet-runtime"));
        const auto runtime = SherpaOnnxRuntime::probe(folder, version);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!runtime->isAvailable());
        // Only the beginning is compared, which leaves room for further detail after the reason.
        QVERIFY(runtime->unavailableReason().startsWith(reason));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("Parakeet unavailable: ") + reason));
        QVERIFY(!runtime->load(ParakeetModelFiles::in(folder)));

        // The engine then says so, touching nothing.
        ParakeetModelManager manager(dir.path(), runtime->isAvailable(), ParakeetModelBackend {});
        manager.refresh();
        QCOMPARE(manager.state(), ParakeetModelState::of(ParakeetModelState::Kind::unsupportedHardware));
        QVERIFY(!QCoro::waitFor(manager.install()));
    }

    void missingModelFilesAreRefusedCleanly()
    {
        if (!haveLibrary())
            QSKIP("the speech library is not in the build tree");
        QTemporaryDir dir;
        const auto runtime = SherpaOnnxRuntime::probe(installed);
        // Nothing asks for availability first, so the load itself has to open the library before
        // the empty folder can be refused.
        const auto loaded = runtime->load(ParakeetModelFiles::in(dir.path()));
        QVERIFY(!loaded);
        QCOMPARE(loaded.error(), QStringLiteral("the speech library refused the model files"));
    }

    // The library brings the process down on a model file it cannot parse; the
    // manifest's check refuses a damaged file before the library ever sees it.
    void damagedModelFilesNeverReachTheLibrary()
    {
        if (!haveLibrary())
            QSKIP("the speech library is not in the build tree");
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/model");
        writeModel(folder);
        // ReadWrite does not truncate: the 8 bytes written replace the first 8 of 64, and the size
        // still matches the manifest. Only the checksum can reveal the damage.
        QFile encoder(folder + QStringLiteral("/encoder.int8.onnx"));
        QVERIFY(encoder.open(QIODevice::ReadWrite));
        encoder.write("garbage!");
        encoder.close();
        const auto backend = ParakeetModelBackend::speechPackage(SherpaOnnxRuntime::probe(installed), {});
        // The existence check still accepts the damaged folder, so the refusal has to come from
        // the load.
        QVERIFY(backend.modelsExist(folder));
        const auto loaded = QCoro::waitFor(backend.load(folder));
        QVERIFY(!loaded);
        QCOMPARE(loaded.error().kind, ParakeetModelError::Kind::damagedFiles);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SherpaOnnxRuntime)

} // namespace SherpaOnnxRuntimeTests

#include "tst_SherpaOnnxRuntime.moc"
