/*
 * Lists the sound server's sources, watches them for changes and opens capture streams on them.
 * Blocking queries lock the loop, start an operation and wait until a callback on the loop's
 * thread signals its end. Change events follow another path: they are compared with a cache that
 * only the loop's thread touches, then posted as queued calls to the owner's thread. Streams come
 * from Qt, matched to a source by its name, and stay tied to this object for suspension and
 * presence checks.
 */
#include "Linux/Audio/PulseAudioInput.h"

#include "Linux/Audio/QtAudioCaptureStream.h"

#include <QHash>
#include <QMediaDevices>
#include <QPointer>

#include <pulse/pulseaudio.h>

#include <mutex>

namespace quorvik {

namespace {
// A missing list and a missing key both give an empty string, so callers test only for emptiness.
QString property(const pa_proplist* list, const char* key)
{
    const char* v = list ? pa_proplist_gets(list, key) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

AudioInputDeviceInfo infoFromSource(const pa_source_info* i)
{
    AudioInputDeviceInfo info;
    info.uniqueID = QString::fromUtf8(i->name);
    info.name = QString::fromUtf8(i->description ? i->description : i->name);
    info.nominalSampleRate = i->sample_spec.rate;
    info.inputChannels = i->sample_spec.channels;
    // A monitor source records what a sink plays; a source that monitors no sink counts as a
    // microphone.
    info.isMicrophone = i->monitor_of_sink == PA_INVALID_INDEX;
    info.manufacturer = property(i->proplist, PA_PROP_DEVICE_VENDOR_NAME);
    // The first property with a value wins: with no form factor and a bus of "usb", the identifier
    // is "usb". With none of the three it stays empty.
    for (const char* key : { PA_PROP_DEVICE_FORM_FACTOR, PA_PROP_DEVICE_BUS, PA_PROP_DEVICE_CLASS }) {
        info.typeIdentifier = property(i->proplist, key);
        if (!info.typeIdentifier.isEmpty())
            break;
    }
    // The Bluetooth profile can stand under either of two keys, so the second is read only when
    // the first is empty.
    QString profile = property(i->proplist, "api.bluez5.profile");
    if (profile.isEmpty())
        profile = property(i->proplist, "bluetooth.protocol");
    info.transport = PulseAudioInput::transportFromProperties(property(i->proplist, PA_PROP_DEVICE_BUS),
        property(i->proplist, PA_PROP_DEVICE_API), profile, property(i->proplist, "api.bluez5.codec"),
        property(i->proplist, PA_PROP_DEVICE_FORM_FACTOR));
    return info;
}
} // namespace

// One connection to the server on a threaded main loop. Queries block the caller
// (any thread but the loop's own) until the server answers or the connection fails.
struct PulseAudioInput::Server {
    // The last known state of a source. A removal event carries only an index, so the device's
    // description must come from here, and a suspension shows only by comparison with the earlier
    // flag.
    struct Cached {
        AudioInputDeviceInfo info;
        bool suspended = false;
    };

    PulseAudioInput* owner = nullptr;
    // Stays null when the loop cannot be created or started; every query then fails at once and
    // the destructor has nothing to release.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    QHash<uint32_t, Cached> sources; // by index, touched on the loop's thread only

    explicit Server(PulseAudioInput* o)
        : owner(o)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return;
        }
        // The loop's thread is already running, so the context may only be touched under the lock.
        // The constructor blocks here until the connection is ready or has failed.
        pa_threaded_mainloop_lock(loop);
        connect();
        pa_threaded_mainloop_unlock(loop);
    }

    // With the loop locked: a fresh connection, its subscription and its first listing.
    // Also used to come back after the server went away (a restarted audio service).
    void connect()
    {
        // Callbacks come off before the disconnect, so the old context can no longer call into
        // this object. The cache goes too, because its indexes belong to the old connection.
        if (context) {
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            sources.clear();
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quorvik");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Quorvik", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, &Server::onState, this);
        // With this flag a missing server is not launched; the connection simply fails.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            while (true) {
                const pa_context_state_t s = pa_context_get_state(context);
                if (s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s))
                    break;
                // Waiting releases the lock, which lets the loop's thread run onState(); its
                // signal wakes this thread to look at the state again.
                pa_threaded_mainloop_wait(loop);
            }
        }
        if (!ready())
            return;
        // The subscription is requested before the listing, so that a change made after the
        // listing still brings an event.
        pa_context_set_subscribe_callback(context, &Server::onEvent, this);
        if (pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(op);
        if (pa_operation* op = pa_context_get_source_info_list(context, &Server::onInitialInfo, this))
            pa_operation_unref(op);
    }

    ~Server()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (context) {
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // The lock must be released before the stop, which waits for the loop's thread to end;
        // that thread could need the lock to finish.
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Runs one query to its end. False when the server is unreachable.
    template <typename Start> bool query(Start start)
    {
        // On the loop's own thread the wait would block the very thread that has to deliver the
        // answer, so the query is refused.
        if (!loop || pa_threaded_mainloop_in_thread(loop))
            return false;
        pa_threaded_mainloop_lock(loop);
        // A lost server is reconnected here, on demand: the next query builds a new context,
        // subscription and cache.
        if (!ready())
            connect();
        bool ok = false;
        if (ready()) {
            if (pa_operation* op = start()) {
                // Any signal on the loop ends a wait, so the condition is tested again each time.
                // Testing ready() as well ends the wait when the connection drops and no answer
                // will come.
                while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && ready())
                    pa_threaded_mainloop_wait(loop);
                ok = pa_operation_get_state(op) == PA_OPERATION_DONE;
                pa_operation_unref(op);
            }
        }
        pa_threaded_mainloop_unlock(loop);
        return ok;
    }

    // Lives on the caller's stack while the loop's thread fills it. This holds because query()
    // does not return before the operation has ended or the connection is lost.
    struct SourceList {
        const Server* server;
        QList<AudioInputDeviceInfo> items;
    };

    QList<AudioInputDeviceInfo> allSources()
    {
        SourceList list { this, {} };
        // The result of the query is not passed on: an unreachable server and a server without
        // sources both give an empty list.
        query([&] { return pa_context_get_source_info_list(context, &Server::onListInfo, &list); });
        return list.items;
    }

    std::optional<AudioInputDeviceInfo> sourceNamed(const QString& name)
    {
        SourceList list { this, {} };
        const QByteArray utf8 = name.toUtf8();
        query(
            [&] { return pa_context_get_source_info_by_name(context, utf8.constData(), &Server::onListInfo, &list); });
        // An unknown name ends the listing with no item, which becomes an absent value here.
        if (list.items.isEmpty())
            return std::nullopt;
        return list.items.front();
    }

    QString defaultSourceName()
    {
        struct Answer {
            const Server* server;
            QString name;
        } answer { this, {} };
        query([&] {
            // The callback signals even when the server sends no information, so a failed request
            // still ends the wait and leaves the name empty.
            return pa_context_get_server_info(
                context,
                [](pa_context*, const pa_server_info* i, void* data) {
                    auto* a = static_cast<Answer*>(data);
                    if (i && i->default_source_name)
                        a->name = QString::fromUtf8(i->default_source_name);
                    pa_threaded_mainloop_signal(a->server->loop, 0);
                },
                &answer);
        });
        return answer.name;
    }

    // Wakes both connect(), which waits for a final state, and a query whose connection has just
    // failed.
    static void onState(pa_context*, void* data) { pa_threaded_mainloop_signal(static_cast<Server*>(data)->loop, 0); }

    // Called once per source with eol at 0, then once more with a non-zero eol for the end or an
    // error. Only that last call signals, so two sources mean three calls and one wake-up.
    static void onListInfo(pa_context*, const pa_source_info* i, int eol, void* data)
    {
        auto* list = static_cast<SourceList*>(data);
        if (eol == 0 && i)
            list->items.append(infoFromSource(i));
        else
            pa_threaded_mainloop_signal(list->server->loop, 0);
    }

    // Fills the cache without emitting anything, so sources that exist at connection time are not
    // announced as new. No thread waits for this listing, hence no signal to the loop.
    static void onInitialInfo(pa_context*, const pa_source_info* i, int eol, void* data)
    {
        auto* self = static_cast<Server*>(data);
        if (eol == 0 && i)
            self->sources.insert(i->index, Cached { infoFromSource(i), i->state == PA_SOURCE_SUSPENDED });
    }

    // Compares a fresh description with the cache. An unknown index is a new device; a known one
    // is reported only when it goes from not suspended to suspended. A second event while it is
    // still suspended emits nothing, and a source first seen suspended is reported just as
    // connected.
    static void onEventInfo(pa_context*, const pa_source_info* i, int eol, void* data)
    {
        auto* self = static_cast<Server*>(data);
        if (eol != 0 || !i)
            return;
        const bool suspended = i->state == PA_SOURCE_SUSPENDED;
        const auto existing = self->sources.constFind(i->index);
        const bool isNew = existing == self->sources.constEnd();
        // Must be worked out before the insert below, which overwrites the entry that the iterator
        // points to.
        const bool newlySuspended = !isNew && suspended && !existing->suspended;
        const Cached entry { infoFromSource(i), suspended };
        self->sources.insert(i->index, entry);
        // Signals go out on the owner's thread, never on the loop's, so that receivers
        // may query the server again.
        PulseAudioInput* owner = self->owner;
        if (isNew) {
            // The owner is also the context of the queued call, so a call still pending when the
            // owner is destroyed is dropped. The description travels as a copy, independent of the
            // cache.
            QMetaObject::invokeMethod(
                owner, [owner, info = entry.info] { emit owner->deviceConnected(info); }, Qt::QueuedConnection);
        } else if (newlySuspended) {
            QMetaObject::invokeMethod(
                owner, [owner, id = entry.info.uniqueID] { emit owner->deviceSuspended(id); }, Qt::QueuedConnection);
        }
    }

    static void onEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* data)
    {
        auto* self = static_cast<Server*>(data);
        // The event type packs the kind of object and the kind of change into one value, separated
        // by the two masks.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE)
            return;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            const auto it = self->sources.constFind(index);
            if (it == self->sources.constEnd())
                return;
            AudioInputDeviceInfo info = it->info;
            info.transport.reset(); // nothing can be read of a device that is gone
            self->sources.remove(index);
            PulseAudioInput* owner = self->owner;
            QMetaObject::invokeMethod(
                owner, [owner, info] { emit owner->deviceDisconnected(info); }, Qt::QueuedConnection);
            return;
        }
        // New and changed sources take the same way: the event has only an index, so the details
        // are requested and onEventInfo() decides which of the two it was.
        if (pa_operation* op = pa_context_get_source_info_by_index(c, index, &Server::onEventInfo, self))
            pa_operation_unref(op);
    }
};

PulseAudioInput::PulseAudioInput(Conversion conversion, QObject* parent)
    : AudioInput(parent)
    , m_server(std::make_unique<Server>(this))
    , m_conversion(conversion)
{
}

// Defined here, where Server is a complete type, as its unique_ptr needs to delete it.
PulseAudioInput::~PulseAudioInput() = default;

bool PulseAudioInput::isConnected() const
{
    return m_server->ready();
}

MicrophoneAuthorization PulseAudioInput::authorization() const
{
    // The audio server grants every local client access to its sources.
    return MicrophoneAuthorization::authorized;
}

QList<AudioInputDeviceInfo> PulseAudioInput::devices() const
{
    QList<AudioInputDeviceInfo> result;
    for (const AudioInputDeviceInfo& d : m_server->allSources()) {
        if (d.isMicrophone)
            result.append(d);
    }
    return result;
}

std::optional<AudioInputDeviceInfo> PulseAudioInput::device(const QString& uniqueID) const
{
    if (uniqueID.isEmpty())
        return std::nullopt;
    // Unlike devices() and defaultDevice(), this does not filter out monitor sources.
    return m_server->sourceNamed(uniqueID);
}

std::optional<AudioInputDeviceInfo> PulseAudioInput::defaultDevice() const
{
    const QString name = m_server->defaultSourceName();
    if (name.isEmpty())
        return std::nullopt;
    auto d = m_server->sourceNamed(name);
    // The default may vanish between the two queries, or be the monitor of an output; either way
    // there is no default microphone.
    if (!d || !d->isMicrophone)
        return std::nullopt;
    return d;
}

tl::expected<std::unique_ptr<AudioCaptureStream>, QString> PulseAudioInput::open(
    const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
{
    return openStream(device, std::move(onBuffer), false);
}

tl::expected<std::unique_ptr<AudioCaptureStream>, QString> PulseAudioInput::openUnconverted(
    const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer)
{
    return openStream(device, std::move(onBuffer), true);
}

tl::expected<std::unique_ptr<AudioCaptureStream>, QString> PulseAudioInput::openStream(
    const AudioInputDeviceInfo& device, AudioCaptureStream::BufferHandler onBuffer, bool unconverted)
{
    QAudioDevice audioDevice;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (QString::fromUtf8(d.id()) == device.uniqueID) {
            audioDevice = d;
            break;
        }
    }
    if (audioDevice.isNull())
        return tl::unexpected(QStringLiteral("the device is not available to the audio system"));
    using Delivery = QtAudioCaptureStream::Delivery;
    // A request for unconverted audio takes precedence over the conversion chosen for the whole
    // input.
    const Delivery delivery = unconverted       ? Delivery::unconverted
        : m_conversion == Conversion::inProcess ? Delivery::convertInProcess
                                                : Delivery::canonical;
    auto stream = std::make_unique<QtAudioCaptureStream>(audioDevice, device, std::move(onBuffer), delivery);
    // Ownership moves to the caller on return, so the connections below use this plain pointer.
    // The stream is the receiver, so its destruction also removes the connection.
    QtAudioCaptureStream* raw = stream.get();
    const QString id = device.uniqueID;
    // The stream learns of its device's suspension and asks whether its device still
    // exists when it breaks off.
    // Handled on the stream's own thread, so a stream being torn down there is never touched.
    connect(
        this, &PulseAudioInput::deviceSuspended, raw,
        [raw, id](const QString& suspended) {
            if (suspended == id && raw->isRunning())
                emit raw->interrupted();
        },
        Qt::QueuedConnection);
    // The stream may outlive this object. The guarded pointer then reads as null and the device
    // counts as present, so the stream reports a plain error instead of a lost device.
    QPointer<PulseAudioInput> self = this;
    // Without a server nothing can be asked: that is the server's failure, not the device's.
    raw->setDevicePresence([self, id] { return !self || !self->isConnected() || self->device(id).has_value(); });
    return std::unique_ptr<AudioCaptureStream>(std::move(stream));
}

AudioTransport PulseAudioInput::transportFromProperties(
    const QString& bus, const QString& api, const QString& profile, const QString& codec, const QString& formFactor)
{
    // Bluetooth is tested first, then the bus, then the form factor. A "bluez5" source with a
    // profile starting with "bap" is LE, with another profile and no LC3 codec classic Bluetooth;
    // a "usb" source marked "internal" is still USB.
    if (api == u"bluez5" || bus == u"bluetooth") {
        // LE Audio arrives through the BAP profiles with the LC3 codec.
        if (profile.startsWith(u"bap") || codec.compare(u"lc3", Qt::CaseInsensitive) == 0)
            return AudioTransport::bluetoothLE;
        return AudioTransport::bluetooth;
    }
    if (bus == u"usb")
        return AudioTransport::usb;
    if (bus == u"pci" || bus == u"platform" || formFactor == u"internal")
        return AudioTransport::builtIn;
    return AudioTransport::other;
}

} // namespace quorvik
