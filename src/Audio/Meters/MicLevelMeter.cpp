#include "Audio/Meters/MicLevelMeter.h"

#include <QCoreApplication>
#include <QPointer>

namespace quorvik {

MeteringLaunch& MeteringLaunch::shared()
{
    static MeteringLaunch launch;
    return launch;
}

// The way back to the main thread for the capture queue's callbacks; the meter's
// pointer in it is read only on the main thread.
struct MicLevelMeter::Relay {
    QPointer<MicLevelMeter> meter;

    static void post(const std::shared_ptr<Relay>& relay, std::function<void(MicLevelMeter&)> work)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, work = std::move(work)] {
                if (MicLevelMeter* m = relay->meter.data())
                    work(*m);
            },
            Qt::QueuedConnection);
    }
};

MicLevelMeter::MicLevelMeter(AudioInput& input, UserDefaults& defaults, QObject* parent)
    : MicLevelMeter(input, defaults, Collaborators {}, parent)
{
}

MicLevelMeter::MicLevelMeter(AudioInput& input, UserDefaults& defaults, Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_defaults(defaults)
    , m_collaborators(std::move(collaborators))
    , m_relay(std::make_shared<Relay>())
{
    m_relay->meter = this;
    if (!m_collaborators.launch)
        m_collaborators.launch = &MeteringLaunch::shared();
}

MicLevelMeter::~MicLevelMeter()
{
    m_relay->meter = nullptr;
    if (m_capture)
        m_capture->stop();
}

void MicLevelMeter::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    emit levelChanged();
}

void MicLevelMeter::setState(MeterState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

QCoro::Task<> MicLevelMeter::start()
{
    if (m_state == MeterState::metering)
        co_return;
    const quint64 attempt = m_attempt; // a stop() moves it on
    // The meter's view may go away while the prompt is up or the capture starts.
    const std::shared_ptr<Relay> relay = m_relay;
    const MicrophoneAuthorization authorization = m_input.authorization();
    m_log.info(QStringLiteral("Mic auth status before metering: %1"), authorizationText(authorization));
    switch (authorization) {
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
        m_log.error(QStringLiteral("Mic permission previously denied"));
        setState(MeterState::denied);
        co_return;
    case MicrophoneAuthorization::notDetermined: {
        if (m_collaborators.activateApplication)
            m_collaborators.activateApplication();
        m_log.info(QStringLiteral("Requesting mic permission…"));
        bool granted = false;
        if (m_collaborators.requestMicAccessOnce)
            granted = co_await m_collaborators.requestMicAccessOnce();
        if (!relay->meter || attempt != m_attempt)
            co_return; // stopped (or started again) while the prompt was up
        if (!granted) {
            m_log.error(QStringLiteral("Mic permission not granted"));
            setState(MeterState::denied);
            co_return;
        }
        m_log.info(QStringLiteral("Mic permission granted"));
        break;
    }
    case MicrophoneAuthorization::authorized:
        break;
    }

    MeteringLaunch& launch = *m_collaborators.launch;
    if (launch.hasStartedMeteringThisLaunch || launch.startInFlight) {
        m_log.info(QStringLiteral("Metering already started once this launch; not touching hardware again"));
        co_return;
    }
    launch.startInFlight = true;
    auto session = std::make_shared<MicCaptureSession>(QStringLiteral("mic-meter"), m_input, m_defaults);
    const QUuid meteringID = QUuid::createUuid();
    m_meteringID = meteringID;
    const auto throttle
        = std::make_shared<LevelThrottle>(std::chrono::duration<double>(1.0 / 30.0), m_collaborators.levelClock);
    const auto coalescer = std::make_shared<LevelUpdateCoalescer>();

    auto onBuffer = [throttle, coalescer, meteringID, relay](AudioPCMBuffer buffer) {
        if (!throttle->shouldPublish())
            return;
        if (!coalescer->submit(MicLevelScale::normalized(buffer)))
            return;
        Relay::post(relay, [coalescer, meteringID](MicLevelMeter& m) {
            const float latest = coalescer->takeLatest();
            if (m.m_meteringID == meteringID)
                m.setLevel(latest);
        });
    };
    auto onFailure = [relay, meteringID](const MicCaptureError& error) {
        Relay::post(relay, [error, meteringID](MicLevelMeter& m) {
            if (m.m_meteringID != meteringID)
                return;
            m.m_log.error(QStringLiteral("Mic metering failed: %1"), error.description());
            m.stop();
        });
    };

    // Named: g++ 12 may destroy non-trivial temporaries of a co_await expression twice.
    auto starting = session->start(std::move(onFailure), std::move(onBuffer));
    const auto started = co_await std::move(starting);
    launch.startInFlight = false;
    if (!relay->meter || attempt != m_attempt) {
        // A stop() came in (or the meter went away) while the capture was starting: it
        // wins. The stale start closes what it opened and changes nothing else.
        session->stop();
        co_return;
    }
    if (!started || session->lastFailure()) {
        const MicCaptureError failure = started ? *session->lastFailure() : started.error();
        session->stop();
        m_meteringID.reset();
        m_log.error(QStringLiteral("Failed to start capture: %1"), failure.description());
        setState(MeterState::idle);
        co_return; // the launch's run is not used up: the next start tries again
    }
    launch.hasStartedMeteringThisLaunch = true;
    m_capture = session;
    setState(MeterState::metering);
    m_log.info(QStringLiteral("Mic metering started on '%1'"), session->activeDeviceName());
}

void MicLevelMeter::stop()
{
    ++m_attempt;
    if (m_capture) {
        m_capture->stop();
        // The once-a-launch rule keeps two meters off the hardware at a time; once this
        // run's capture is closed, a later start may open the microphone again.
        m_collaborators.launch->hasStartedMeteringThisLaunch = false;
    }
    m_capture.reset();
    m_meteringID.reset();
    setLevel(0);
    setState(MeterState::idle);
    m_log.info(QStringLiteral("Mic metering stopped"));
}

} // namespace quorvik
