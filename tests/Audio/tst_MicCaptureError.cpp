/*
 * Checks the text a user would read for each microphone error, the fixed code that stands for it
 * in logs, and when two errors count as equal. Both tests are table-driven: a _data slot fills the
 * rows and the slot of the same name runs once per row. Texts and codes are compared in full, so
 * rewording an error or renaming a code has to be matched here.
 */
#include "Audio/MicCaptureError.h"
#include "Backend/LogRedaction.h"

#include "support/TestEntry.h"

#include <QTest>

namespace MicCaptureErrorTests {

using namespace quorvik;

class tst_MicCaptureError : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<MicCaptureError>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // Errors that carry a detail append it after a colon, while their code stays the same
        // whatever the detail says.
        QTest::newRow("runtime") << MicCaptureError::runtimeFailure("unknown error")
                                 << "Microphone capture failed: unknown error"
                                 << "mic_runtime_failure";
        QTest::newRow("sample delivery") << MicCaptureError::sampleDeliveryFailed("unexpected PCM format")
                                         << "Microphone sample delivery failed: unexpected PCM format"
                                         << "mic_sample_delivery_failed";
        // An empty name is not replaced by a placeholder, so the text ends in a colon and a space.
        QTest::newRow("disconnected, empty name")
            << MicCaptureError::deviceDisconnected("") << "Microphone disconnected: "
            << "mic_device_disconnected";
        QTest::newRow("no device") << MicCaptureError::noDevice() << "No microphone is available."
                                   << "mic_no_device";
        QTest::newRow("configuration") << MicCaptureError::configurationFailed()
                                       << "The selected microphone could not be configured."
                                       << "mic_configuration_failed";
        QTest::newRow("interrupted") << MicCaptureError::interrupted() << "Microphone capture was interrupted."
                                     << "mic_interrupted";
    }
    void texts()
    {
        QFETCH(MicCaptureError, error);
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(error.description(), text);
        QCOMPARE(LogRedaction::errorCode(error), code); // never carries the payload
    }

    // Two errors are equal only if both their case and their detail agree.
    void equality_data()
    {
        QTest::addColumn<MicCaptureError>("a");
        QTest::addColumn<MicCaptureError>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same detail") << MicCaptureError::runtimeFailure("x") << MicCaptureError::runtimeFailure("x")
                                     << true;
        QTest::newRow("other detail") << MicCaptureError::runtimeFailure("x") << MicCaptureError::runtimeFailure("y")
                                      << false;
        // Comparing the details alone would wrongly make these two equal.
        QTest::newRow("other case, same text")
            << MicCaptureError::runtimeFailure("x") << MicCaptureError::deviceDisconnected("x") << false;
        QTest::newRow("no device") << MicCaptureError::noDevice() << MicCaptureError::noDevice() << true;
        QTest::newRow("no device vs interrupted")
            << MicCaptureError::noDevice() << MicCaptureError::interrupted() << false;
    }
    void equality()
    {
        QFETCH(MicCaptureError, a);
        QFETCH(MicCaptureError, b);
        QFETCH(bool, equal);
        // The result of == is compared with the expected flag, because comparing a and b directly
        // could not express the rows that must differ.
        QCOMPARE(a == b, equal);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicCaptureError)

} // namespace MicCaptureErrorTests

#include "tst_MicCaptureError.moc"
