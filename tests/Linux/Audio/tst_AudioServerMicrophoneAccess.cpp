#include "Linux/Audio/AudioServerMicrophoneAccess.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "Shell/MicPermission.h"

#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace AudioServerMicrophoneAccessTests {

using namespace quorvik;

class tst_AudioServerMicrophoneAccess : public QObject {
    Q_OBJECT
private slots:
    void authorizedWhenTheServerOffersAMicrophone()
    {
        PulseAudioInput input; // the test session's server with its null source
        QTRY_VERIFY(!input.devices().isEmpty());
        auto access = std::make_shared<AudioServerMicrophoneAccess>(input);
        QCOMPARE(access->status(), MicrophoneAccess::Status::authorized);
        MicPermission permission(access);
        QVERIFY(QCoro::waitFor(permission.requestAccessOnce()));
    }

    // No microphone to be had (here: no audio server at all) is no refusal: the access
    // follows the input's authorisation, and the capture's start is what fails.
    void grantedWithoutAMicrophone()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/quorvik-no-pulse");
        {
            PulseAudioInput input;
            QVERIFY(input.devices().isEmpty());
            AudioServerMicrophoneAccess access(input);
            QCOMPARE(access.status(), MicrophoneAccess::Status::authorized);
            QVERIFY(QCoro::waitFor(access.requestAccess()));
        }
        if (saved.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AudioServerMicrophoneAccess)

} // namespace AudioServerMicrophoneAccessTests

#include "tst_AudioServerMicrophoneAccess.moc"
