// libatspi pulls in GLib, whose headers use Qt's keyword macros as names.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "Linux/AtSpi/AtSpiAccessibilityReader.h"

#include "Linux/AtSpi/AtSpiStatus.h"
#include "Paste/AccessibleTextUnits.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <unistd.h>

#include <utility>

namespace quorvik {

namespace {

class AtSpiNode : public AccessibleNode {
public:
    explicit AtSpiNode(AtspiAccessible* object) // takes the reference
        : object(object)
    {
    }
    ~AtSpiNode() override
    {
        if (object)
            g_object_unref(object);
    }
    AtspiAccessible* const object;
};

AtspiAccessible* objectOf(const AccessibilityReader::Element& element)
{
    const auto* node = dynamic_cast<const AtSpiNode*>(element.get());
    return node ? node->object : nullptr;
}

AccessibilityReader::Element wrap(AtspiAccessible* object)
{
    return std::make_shared<AtSpiNode>(object);
}

QString busName(AtspiAccessible* object)
{
    const AtspiObject* base = ATSPI_OBJECT(object);
    return base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
}

QString objectPath(AtspiAccessible* object)
{
    const AtspiObject* base = ATSPI_OBJECT(object);
    return base->path ? QString::fromUtf8(base->path) : QString();
}

// libatspi folds every D-Bus failure into one code with a message: its own time-out's
// and hung process's messages, and the bus's own no-reply message (what a call that
// outlives its time-out gets here), say the application did not answer.
AccessibilityError errorOf(GError* error)
{
    if (!error)
        return AccessibilityError::failed;
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    g_error_free(error);
    if (message.contains(QLatin1String("timeout from dbind"))
        || message.contains(QLatin1String("The process appears to be hung"))
        || message.startsWith(QLatin1String("Did not receive a reply")))
        return AccessibilityError::notResponding;
    return AccessibilityError::failed;
}

// The object's states read fresh from the application, or none when it did not
// answer. The bus's cache signals fill states in that no event of ours keeps current,
// so the cached states are dropped first, and only they: the role and the
// interfaces, which never change, stay cached (clearing the whole cache would drop
// them for the object and every descendant, and each would be asked for again). The
// object is left as one whose states were never read: a set left in place would be
// refreshed by libatspi's own look at it, one more message to the application.
AtspiStateSet* freshStates(AtspiAccessible* object)
{
    object->cached_properties &= ~guint(ATSPI_CACHE_STATES);
    if (object->states) {
        g_object_unref(object->states);
        object->states = nullptr;
    }
    return atspi_accessible_get_state_set(object);
}

tl::expected<bool, AccessibilityError> hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* states = freshStates(object);
    if (!states)
        return tl::make_unexpected(AccessibilityError::failed);
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

template <typename T> tl::unexpected<AccessibilityError> failure(GError* error)
{
    return tl::make_unexpected(errorOf(error));
}

} // namespace

struct AtSpiAccessibilityReader::Private {
    AtSpiAccessibilityReader* owner = nullptr;
    bool available = false;
    std::chrono::milliseconds timeout = defaultTimeout;
    AtspiEventListener* listener = nullptr;
    bool listening = false;
    // Focus news is told from here once libatspi's dispatch has returned; calls
    // queued on it are dropped with the reader.
    QObject focusNews;
    bool focusChangeQueued = false;
    // The last element each application said gained the focus, or the walk found
    // focused, by bus name; a reference each.
    QHash<QString, AtspiAccessible*> lastFocus;
    // The accessible application of each process found so far, a reference each.
    QHash<qint64, AtspiAccessible*> applications;
    // The process of each application's connection, which never changes.
    QHash<QString, qint64> busProcesses;

    ~Private()
    {
        for (AtspiAccessible* object : std::as_const(lastFocus))
            g_object_unref(object);
        for (AtspiAccessible* object : std::as_const(applications))
            g_object_unref(object);
    }

    void noteFocus(const QString& bus, AtspiAccessible* object) // takes the reference
    {
        if (AtspiAccessible* old = lastFocus.value(bus))
            g_object_unref(old);
        lastFocus.insert(bus, object);
    }

    void forgetApplication(qint64 pid)
    {
        AtspiAccessible* app = applications.take(pid);
        if (!app)
            return;
        const QString bus = busName(app);
        busProcesses.remove(bus);
        if (AtspiAccessible* last = lastFocus.take(bus))
            g_object_unref(last);
        g_object_unref(app);
    }

    void queueFocusChange()
    {
        if (std::exchange(focusChangeQueued, true))
            return;
        QMetaObject::invokeMethod(
            &focusNews,
            [this] {
                focusChangeQueued = false;
                if (owner->onFocusChange)
                    owner->onFocusChange();
            },
            Qt::QueuedConnection);
    }

    static void onFocus(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<Private*>(data);
        if (!event->source)
            return;
        self->owner->noteFocusNews();
        // A read from inside libatspi's dispatch would block: the news goes out after it.
        self->queueFocusChange();
        if (event->detail1 != 1)
            return;
        const QString bus = busName(event->source);
        if (bus.isEmpty())
            return;
        g_object_ref(event->source);
        self->noteFocus(bus, event->source);
    }

    // The text and the toolkit's count for it, the base of every offset conversion.
    struct TextRead {
        QString text;
        qint64 count = 0;
    };
    static Result<TextRead> readText(AtspiText* iface)
    {
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(iface, &error);
        if (error)
            return tl::make_unexpected(errorOf(error));
        gchar* raw = atspi_text_get_text(iface, 0, count, &error);
        if (error)
            return tl::make_unexpected(errorOf(error));
        TextRead read { QString::fromUtf8(raw ? raw : ""), count };
        g_free(raw);
        return read;
    }
};

AtSpiAccessibilityReader::AtSpiAccessibilityReader()
    : d(std::make_unique<Private>())
{
    d->owner = this;
    // Without the bus's launcher libatspi would fall back to the session bus and wait.
    if (!AtSpiStatus::isEnabled().has_value())
        return;
    const int init = atspi_init();
    d->available = init == 0 || init == 1;
    if (!d->available)
        return;
    // Until a caller sets its own, libatspi's default gives an application it saw
    // start a quarter of a minute before any call to it times out.
    setTimeout(defaultTimeout);
    // What never changes is cached (an element's role and interfaces), and its states:
    // libatspi itself reads an object's states while it handles the object's cache
    // signals (GTK sends them whenever its windows come or change), and a state it has
    // to ask for there is a call made from inside its own dispatch, which blocks the
    // main thread for good. A cached state (the active window, the focus) would be
    // stale, since only focus events reach this reader, so every read of a state
    // clears the object's cache first. Child lists are never cached: a stale one would
    // hide an application that no longer responds.
    if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        atspi_accessible_set_cache_mask(
            desktop, AtspiCache(ATSPI_CACHE_ROLE | ATSPI_CACHE_INTERFACES | ATSPI_CACHE_STATES));
        g_object_unref(desktop);
    }
    d->listener = atspi_event_listener_new(&Private::onFocus, d.get(), nullptr);
    GError* error = nullptr;
    d->listening = atspi_event_listener_register(d->listener, "object:state-changed:focused", &error);
    if (error) {
        d->listening = false;
        g_error_free(error);
    }
}

AtSpiAccessibilityReader::~AtSpiAccessibilityReader()
{
    if (d->listener) {
        atspi_event_listener_deregister(d->listener, "object:state-changed:focused", nullptr);
        g_object_unref(d->listener);
    }
}

bool AtSpiAccessibilityReader::isAvailable()
{
    return d->available;
}

bool AtSpiAccessibilityReader::reportsFocusChanges() const
{
    return d->available && d->listening;
}

void AtSpiAccessibilityReader::setTimeout(std::chrono::milliseconds timeout)
{
    d->timeout = timeout;
    atspi_set_timeout(gint(timeout.count()), gint(timeout.count()));
}

namespace {
// The process of an application's connection, asked of the bus, not of the application.
std::optional<qint64> processOf(AtspiAccessible* app)
{
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(app, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return qint64(pid);
}
} // namespace

// An application is looked for among the desktop's once, then kept while its
// connection is still on the bus for the same process: a program that left the bus
// (or whose process id another program now has) is looked for again.
AccessibilityReader::Result<AccessibilityReader::Element> AtSpiAccessibilityReader::application(qint64 pid)
{
    if (!d->available || pid <= 0 || pid == qint64(::getpid()))
        return tl::make_unexpected(AccessibilityError::failed);
    if (AtspiAccessible* known = d->applications.value(pid)) {
        if (processOf(known) == pid) {
            g_object_ref(known);
            return wrap(known);
        }
        d->forgetApplication(pid);
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return tl::make_unexpected(AccessibilityError::failed);
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    if (error || count < 0) {
        g_object_unref(desktop);
        return failure<Element>(error);
    }
    QHash<QString, qint64> processes;
    AtspiAccessible* found = nullptr;
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!child)
            continue;
        const QString bus = busName(child);
        std::optional<qint64> childPid;
        if (const auto known = d->busProcesses.constFind(bus); known != d->busProcesses.cend() && !bus.isEmpty())
            childPid = *known;
        else
            childPid = processOf(child);
        if (childPid && !bus.isEmpty())
            processes.insert(bus, *childPid);
        if (childPid == pid)
            found = child;
        else
            g_object_unref(child);
    }
    g_object_unref(desktop);
    // A walk to the end saw every connection the desktop still lists: the others are
    // gone for good.
    if (found) {
        for (auto it = processes.cbegin(); it != processes.cend(); ++it)
            d->busProcesses.insert(it.key(), it.value());
    } else {
        d->busProcesses = processes;
    }
    if (!found)
        return tl::make_unexpected(AccessibilityError::failed);
    g_object_ref(found);
    d->applications.insert(pid, found);
    return wrap(found);
}

std::optional<AtSpiAccessibilityReader::ActiveApplication> AtSpiAccessibilityReader::activeApplication()
{
    if (!d->available)
        return std::nullopt;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return std::nullopt;
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    std::optional<ActiveApplication> found;
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        const std::optional<qint64> pid = processOf(app);
        // Our own bridge answers on this thread: a call to it would wait out its time-out.
        if (pid && *pid > 0 && *pid != qint64(::getpid())) {
            g_object_ref(app); // for the element below, which releases it
            const auto window = focusedWindow(wrap(app));
            if (window) {
                gchar* name = atspi_accessible_get_name(app, nullptr);
                found = ActiveApplication { *pid, name ? QString::fromUtf8(name) : QString() };
                g_free(name);
            }
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

AccessibilityReader::Result<AccessibilityReader::Element> AtSpiAccessibilityReader::focusedWindow(
    const Element& application)
{
    AtspiAccessible* app = objectOf(application);
    if (!app)
        return tl::make_unexpected(AccessibilityError::failed);
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(app, &error);
    if (error)
        return failure<Element>(error);
    // A count the application did not give comes back as -1 without an error.
    if (count < 0)
        return tl::make_unexpected(AccessibilityError::failed);
    bool unreadable = false;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, &error);
        if (error)
            return failure<Element>(error);
        if (!window)
            continue;
        const auto active = hasState(window, ATSPI_STATE_ACTIVE);
        if (active && *active)
            return wrap(window);
        unreadable = unreadable || !active;
        g_object_unref(window);
    }
    return tl::make_unexpected(unreadable ? AccessibilityError::failed : AccessibilityError::noValue);
}

AccessibilityReader::Result<AccessibilityReader::Element> AtSpiAccessibilityReader::focusedElement(
    const Element& application)
{
    AtspiAccessible* app = objectOf(application);
    if (!app)
        return tl::make_unexpected(AccessibilityError::failed);
    m_lastWalk = 0;
    const QString bus = busName(app);
    if (AtspiAccessible* last = d->lastFocus.value(bus)) {
        g_object_ref(last);
        Element held = wrap(last);
        QElapsedTimer asked;
        asked.start();
        const auto focused = hasState(last, ATSPI_STATE_FOCUSED);
        if (focused && *focused)
            return held;
        // No answer within the time-out (libatspi then gives an empty set, or none):
        // the walk would wait as long for every element it asks.
        if (asked.elapsed() >= d->timeout.count())
            return tl::make_unexpected(AccessibilityError::notResponding);
    }
    // No focus event seen (it came before this reader listened, or the element that
    // had the focus lost it unseen): look for it, and keep what the walk finds as if
    // it had said so itself, so that the next read asks only whether it still is.
    const auto window = focusedWindow(application);
    if (!window)
        return tl::make_unexpected(window.error() == AccessibilityError::notResponding
                ? AccessibilityError::notResponding
                : AccessibilityError::failed);
    QList<AtspiAccessible*> queue { objectOf(*window) };
    g_object_ref(queue.first());
    AtspiAccessible* found = nullptr;
    std::optional<AccessibilityError> failed;
    while (!queue.isEmpty() && !found && !failed && m_lastWalk < focusWalkLimit) {
        AtspiAccessible* node = queue.takeFirst();
        ++m_lastWalk;
        const auto focused = hasState(node, ATSPI_STATE_FOCUSED);
        if (focused && *focused) {
            found = node;
            break;
        }
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(node, &error);
        if (error) {
            const auto kind = errorOf(error);
            if (kind == AccessibilityError::notResponding)
                failed = kind;
        } else if (count < 0) {
            failed = AccessibilityError::failed;
        }
        for (gint i = 0; i < count && !failed; ++i) {
            GError* childError = nullptr;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &childError);
            if (childError) {
                const auto kind = errorOf(childError);
                if (kind == AccessibilityError::notResponding)
                    failed = kind;
                continue;
            }
            if (child)
                queue.append(child);
        }
        g_object_unref(node);
    }
    for (AtspiAccessible* left : std::as_const(queue))
        g_object_unref(left);
    if (found) {
        if (!bus.isEmpty()) {
            g_object_ref(found);
            d->noteFocus(bus, found);
        }
        return wrap(found);
    }
    return tl::make_unexpected(failed.value_or(AccessibilityError::failed));
}

AccessibilityReader::Result<QString> AtSpiAccessibilityReader::role(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    if (!object)
        return tl::make_unexpected(AccessibilityError::failed);
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error)
        return failure<QString>(error);
    gchar* name = atspi_role_get_name(role);
    if (!name)
        return tl::make_unexpected(AccessibilityError::noValue);
    const QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

AccessibilityReader::Result<bool> AtSpiAccessibilityReader::isTextSettable(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    if (!object)
        return tl::make_unexpected(AccessibilityError::failed);
    AtspiStateSet* states = freshStates(object);
    if (!states)
        return tl::make_unexpected(AccessibilityError::failed);
    const bool editable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    const bool readOnly = atspi_state_set_contains(states, ATSPI_STATE_READ_ONLY);
    g_object_unref(states);
    if (editable)
        return true;
    AtspiEditableText* iface = atspi_accessible_get_editable_text_iface(object);
    if (!iface)
        return false;
    g_object_unref(iface);
    return !readOnly;
}

namespace {
// Whether the element's content may be read: never a password field's, and not while
// its role is unknown.
std::optional<AccessibilityError> contentRefusal(AtspiAccessible* object)
{
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error)
        return errorOf(error);
    if (role == ATSPI_ROLE_PASSWORD_TEXT)
        return AccessibilityError::failed;
    return std::nullopt;
}
} // namespace

AccessibilityReader::Result<qint64> AtSpiAccessibilityReader::characterCount(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    AtspiText* iface = object ? atspi_accessible_get_text_iface(object) : nullptr;
    if (!iface)
        return tl::make_unexpected(AccessibilityError::failed);
    if (const auto refusal = contentRefusal(object)) {
        // Counted, never read.
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(iface, &error);
        g_object_unref(iface);
        if (error)
            return failure<qint64>(error);
        if (*refusal == AccessibilityError::notResponding)
            return tl::make_unexpected(*refusal);
        return qint64(count);
    }
    const auto read = Private::readText(iface);
    g_object_unref(iface);
    if (!read)
        return tl::make_unexpected(read.error());
    return qint64(read->text.size());
}

namespace {
// The selection, or the caret, as the toolkit counts.
tl::expected<std::pair<qint64, qint64>, AccessibilityError> rawSelection(AtspiText* iface)
{
    GError* error = nullptr;
    qint64 start = 0;
    qint64 end = 0;
    const gint selections = atspi_text_get_n_selections(iface, &error);
    if (!error && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(iface, 0, &error);
        if (range) {
            start = range->start_offset;
            end = range->end_offset;
            g_free(range);
        }
    } else if (!error) {
        start = end = atspi_text_get_caret_offset(iface, &error);
    }
    if (error)
        return tl::make_unexpected(errorOf(error));
    if (start > end)
        std::swap(start, end);
    return std::pair { start, end };
}

AccessibilityReader::Range utf16Range(const AccessibleTextUnits& units, std::pair<qint64, qint64> raw)
{
    const qint64 from = units.toUtf16(raw.first);
    return { from, units.toUtf16(raw.second) - from };
}
} // namespace

AccessibilityReader::Result<AccessibilityReader::Range> AtSpiAccessibilityReader::selectedRange(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    AtspiText* iface = object ? atspi_accessible_get_text_iface(object) : nullptr;
    if (!iface)
        return tl::make_unexpected(AccessibilityError::failed);
    const auto raw = rawSelection(iface);
    if (!raw) {
        g_object_unref(iface);
        return tl::make_unexpected(raw.error());
    }
    if (contentRefusal(object)) {
        g_object_unref(iface);
        return Range { raw->first, raw->second - raw->first };
    }
    const auto read = Private::readText(iface);
    g_object_unref(iface);
    if (!read)
        return tl::make_unexpected(read.error());
    return utf16Range(AccessibleTextUnits(read->text, read->count), *raw);
}

// What characterCount and selectedRange give, each the same, with the count asked
// for once and the text read once.
AccessibilityReader::FieldMetrics AtSpiAccessibilityReader::fieldMetrics(const Element& element)
{
    const auto failed = tl::make_unexpected(AccessibilityError::failed);
    AtspiAccessible* object = objectOf(element);
    AtspiText* iface = object ? atspi_accessible_get_text_iface(object) : nullptr;
    if (!iface)
        return { failed, failed };
    const auto refusal = contentRefusal(object);
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(iface, &error);
    const Result<qint64> counted = error ? Result<qint64>(failure<qint64>(error)) : Result<qint64>(qint64(count));
    const auto raw = rawSelection(iface);
    FieldMetrics metrics { failed, failed };
    if (refusal) {
        // Counted, never read.
        metrics.characterCount = *refusal == AccessibilityError::notResponding && counted
            ? Result<qint64>(tl::make_unexpected(*refusal))
            : counted;
        if (raw)
            metrics.selectedRange = Range { raw->first, raw->second - raw->first };
        else
            metrics.selectedRange = tl::make_unexpected(raw.error());
    } else if (!counted) {
        metrics = { tl::make_unexpected(counted.error()), tl::make_unexpected(counted.error()) };
    } else {
        QString text;
        std::optional<AccessibilityError> textError;
        if (*counted != 0) {
            gchar* read = atspi_text_get_text(iface, 0, count, &error);
            if (error)
                textError = errorOf(error);
            else
                text = QString::fromUtf8(read ? read : "");
            g_free(read);
        }
        if (textError) {
            metrics = { tl::make_unexpected(*textError), tl::make_unexpected(*textError) };
        } else {
            metrics.characterCount = qint64(text.size());
            if (raw)
                metrics.selectedRange = utf16Range(AccessibleTextUnits(text, *counted), *raw);
            else
                metrics.selectedRange = tl::make_unexpected(raw.error());
        }
    }
    g_object_unref(iface);
    return metrics;
}

AccessibilityReader::Result<QString> AtSpiAccessibilityReader::text(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    if (!object)
        return tl::make_unexpected(AccessibilityError::failed);
    if (const auto refusal = contentRefusal(object))
        return tl::make_unexpected(*refusal);
    AtspiText* iface = atspi_accessible_get_text_iface(object);
    if (!iface)
        return tl::make_unexpected(AccessibilityError::failed);
    const auto read = Private::readText(iface);
    g_object_unref(iface);
    if (!read)
        return tl::make_unexpected(read.error());
    return read->text;
}

AccessibilityReader::Result<QString> AtSpiAccessibilityReader::selectedText(const Element& element)
{
    const auto whole = text(element);
    if (!whole)
        return whole;
    const auto range = selectedRange(element);
    if (!range)
        return tl::make_unexpected(range.error());
    return whole->mid(range->location, range->length);
}

bool AtSpiAccessibilityReader::setSelectedRange(const Element& element, Range range)
{
    AtspiAccessible* object = objectOf(element);
    if (!object || contentRefusal(object) || range.location < 0 || range.length < 0)
        return false;
    AtspiText* iface = atspi_accessible_get_text_iface(object);
    if (!iface)
        return false;
    const auto read = Private::readText(iface);
    if (!read || range.location + range.length > read->text.size()) {
        g_object_unref(iface);
        return false;
    }
    const AccessibleTextUnits units(read->text, read->count);
    const gint start = gint(units.fromUtf16(range.location));
    const gint end = gint(units.fromUtf16(range.location + range.length));
    GError* error = nullptr;
    gboolean done = false;
    if (start == end) {
        done = atspi_text_set_caret_offset(iface, start, &error);
    } else {
        done = atspi_text_set_selection(iface, 0, start, end, &error);
        if (error || !done) {
            if (error)
                g_error_free(error);
            error = nullptr;
            done = atspi_text_add_selection(iface, start, end, &error);
        }
    }
    if (error)
        g_error_free(error);
    g_object_unref(iface);
    return done;
}

AccessibilityReader::Result<AccessibilityReader::Element> AtSpiAccessibilityReader::parent(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    if (!object)
        return tl::make_unexpected(AccessibilityError::failed);
    GError* error = nullptr;
    AtspiAccessible* up = atspi_accessible_get_parent(object, &error);
    if (error)
        return failure<Element>(error);
    if (!up)
        return tl::make_unexpected(AccessibilityError::noValue);
    return wrap(up);
}

AccessibilityReader::Result<QString> AtSpiAccessibilityReader::documentURL(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    AtspiDocument* document = object ? atspi_accessible_get_document_iface(object) : nullptr;
    if (!document)
        return tl::make_unexpected(AccessibilityError::failed);
    // Browsers differ in the attribute's name.
    for (const char* name : { "DocURL", "URI" }) {
        GError* error = nullptr;
        gchar* value = atspi_document_get_document_attribute_value(document, const_cast<gchar*>(name), &error);
        if (error) {
            const auto kind = errorOf(error);
            g_free(value);
            if (kind == AccessibilityError::notResponding) {
                g_object_unref(document);
                return tl::make_unexpected(kind);
            }
            continue;
        }
        const QString url = QString::fromUtf8(value ? value : "");
        g_free(value);
        if (!url.isEmpty()) {
            g_object_unref(document);
            return url;
        }
    }
    g_object_unref(document);
    return tl::make_unexpected(AccessibilityError::noValue);
}

bool AtSpiAccessibilityReader::sameElement(const Element& a, const Element& b)
{
    AtspiAccessible* first = objectOf(a);
    AtspiAccessible* second = objectOf(b);
    if (!first || !second)
        return false;
    return first == second || (busName(first) == busName(second) && objectPath(first) == objectPath(second));
}

AccessibilityReader::Result<qint64> AtSpiAccessibilityReader::reportedCharacterCount(const Element& element)
{
    AtspiAccessible* object = objectOf(element);
    AtspiText* iface = object ? atspi_accessible_get_text_iface(object) : nullptr;
    if (!iface)
        return tl::make_unexpected(AccessibilityError::failed);
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(iface, &error);
    g_object_unref(iface);
    if (error)
        return failure<qint64>(error);
    return qint64(count);
}

} // namespace quorvik
