#include "Linux/Speech/PocketSphinxDecoder.h"
#include "support/MappedLibraries.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace PocketSphinxDecoderTests {

using namespace quorvik;
using namespace quorvik::test;

bool recogniserMapped()
{
    return anyLibraryMapped({ "libpocketsphinx.so", "libsphinxbase.so" });
}

// The slots run in this order in one process: the libraries are opened at most once.
class tst_PocketSphinxDecoder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Linked, the recogniser would be loaded with every program that has the engine.
    void nothingIsLoadedBeforeTheFirstDecoder() { QVERIFY(!recogniserMapped()); }

    // Libraries that cannot be opened fail the decoder's load with the reason, as
    // missing model files do, on every try.
    void missingLibrariesAreTheLoadsError()
    {
        if (!PocketSphinxConfig {}.isInstalled())
            QSKIP("the en-us model is not installed (scripts/setup installs it)");
        const QString missing = m_dir.filePath(QStringLiteral("libsphinxbase.so.0"));
        PocketSphinxDecoder::setLibraryNamesForTesting({ missing });
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto decoder = PocketSphinxDecoder::load(PocketSphinxConfig {});
            QVERIFY(!decoder);
            QCOMPARE(decoder.error().kind, SpeechAnalyzerError::Kind::modelUnavailable);
            QVERIFY2(decoder.error().detail.startsWith(
                         QStringLiteral("the speech recogniser could not be loaded (") + missing),
                qPrintable(decoder.error().detail));
        }
        QVERIFY(!recogniserMapped());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PocketSphinxDecoder)

} // namespace PocketSphinxDecoderTests

#include "tst_PocketSphinxDecoder.moc"
