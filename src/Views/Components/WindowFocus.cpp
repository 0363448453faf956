#include "Views/Components/WindowFocus.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <QMetaMethod>
#include <QTimer>
#include <QtQml/qqml.h>
#include <algorithm>
#include <utility>

namespace quorvik {

namespace {

bool inside(const QQuickItem* item, const QQuickItem* layer)
{
    return item && layer && (item == layer || layer->isAncestorOf(item));
}

// Whether `item` is in a popup (a menu), which lies in the window's overlay.
bool inPopup(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at->inherits("QQuickOverlay") || at->inherits("QQuickPopupItem"))
            return true;
    return false;
}

bool afterChildren(QQuickItem* item)
{
    const auto* attached = qobject_cast<WindowFocusAttached*>(qmlAttachedPropertiesObject<WindowFocus>(item, false));
    return attached && attached->afterChildren();
}

// The tab stops under `item` in reading order: item order, depth first, a stop before
// what it holds unless it asks to come after (a list after its header's controls).
// Hidden and disabled subtrees have none.
void collectStops(QQuickItem* item, QList<QQuickItem*>& stops)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    const bool stop = item->activeFocusOnTab();
    const bool last = stop && afterChildren(item);
    if (stop && !last)
        stops.append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectStops(child, stops);
    if (last)
        stops.append(item);
}

// Scrolls every flickable holding `item` just enough to show it whole (with a little
// room), as a focus that lands out of view would otherwise stay unseen.
void reveal(QQuickItem* item)
{
    for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->inherits("QQuickFlickable"))
            continue;
        auto* content = at->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        const QRectF shown = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal room = 12;
        const qreal y = at->property("contentY").toReal();
        const qreal top = at->property("originY").toReal();
        const qreal bottom = top + std::max<qreal>(0, at->property("contentHeight").toReal() - at->height());
        qreal wanted = y;
        if (shown.top() - room < y)
            wanted = shown.top() - room;
        else if (shown.bottom() + room > y + at->height())
            wanted = shown.bottom() + room - at->height();
        wanted = std::clamp(wanted, top, std::max(top, bottom));
        if (wanted != y)
            at->setProperty("contentY", wanted);
    }
}

// The stop the focus is at: the item itself, or the closest stop holding it (a list whose
// row has the focus).
QQuickItem* stopAt(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (at->activeFocusOnTab())
            return at;
    return item;
}

} // namespace

// --- the window's model ---

WindowFocus::WindowFocus(QQuickWindow* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("quorvik.windowFocus"));
    window->installEventFilter(this);
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &WindowFocus::focusChanged);
}

WindowFocus* WindowFocus::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    if (auto* model = window->findChild<WindowFocus*>(QString(), Qt::FindDirectChildrenOnly))
        return model;
    return new WindowFocus(window);
}

WindowFocusAttached* WindowFocus::qmlAttachedProperties(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    return item ? new WindowFocusAttached(item) : nullptr;
}

QQuickItem* WindowFocus::topHold() const
{
    for (auto it = m_holds.crbegin(); it != m_holds.crend(); ++it) {
        if (it->item)
            return it->item;
    }
    return nullptr;
}

void WindowFocus::hold(WindowFocusAttached* layer)
{
    QQuickItem* item = layer->item();
    if (!item)
        return;
    QQuickItem* focused = m_window->activeFocusItem();
    if (inPopup(focused))
        focused = m_lastOutsidePopup;
    m_holds.append({ layer, item, inside(focused, item) ? nullptr : focused });
    emit holdsChanged();
    if (!item->hasActiveFocus())
        item->forceActiveFocus(Qt::OtherFocusReason);
}

void WindowFocus::release(WindowFocusAttached* layer, Restore restore)
{
    QPointer<QQuickItem> returnTo;
    bool wasTop = true;
    for (qsizetype i = m_holds.size() - 1; i >= 0; --i) {
        if (m_holds.at(i).layer == layer || !m_holds.at(i).layer) {
            if (m_holds.at(i).layer == layer) {
                returnTo = m_holds.at(i).returnTo;
                wasTop = i == m_holds.size() - 1;
            }
            m_holds.removeAt(i);
        }
    }
    // The layers under it are enabled again before the focus goes back to one of them.
    emit holdsChanged();
    if (!wasTop)
        return;
    const auto giveBack = [this, returnTo] {
        QQuickItem* top = topHold();
        if (returnTo && returnTo->window() == m_window && returnTo->isVisible() && returnTo->isEnabled()
            && (!top || inside(returnTo, top)))
            returnTo->forceActiveFocus(Qt::OtherFocusReason);
        else if (top)
            top->forceActiveFocus(Qt::OtherFocusReason);
    };
    // A layer being destroyed (its loader unloads it, or the whole window goes) gives
    // the focus back once that has run its course.
    if (restore == Restore::later)
        QTimer::singleShot(0, this, giveBack);
    else
        giveBack();
}

void WindowFocus::focusChanged()
{
    QQuickItem* item = m_window->activeFocusItem();
    if (inPopup(item)) {
        m_inPopup = true;
        return;
    }
    const bool leftPopup = std::exchange(m_inPopup, false);
    if (QQuickItem* top = topHold(); top && !inside(item, top)) {
        // Checked once the change that moved it has run its course (a popup's exit).
        QTimer::singleShot(0, this, [this] {
            QQuickItem* layer = topHold();
            QQuickItem* now = m_window->activeFocusItem();
            if (layer && !inside(now, layer) && !inPopup(now))
                layer->forceActiveFocus(Qt::OtherFocusReason);
        });
        return;
    }
    // A closing menu leaves the focus on a scope, not on a stop: back to where it was.
    QQuickItem* before = m_lastOutsidePopup;
    if (leftPopup && before && before != item && before->isVisible() && before->isEnabled()
        && (!item || !item->activeFocusOnTab())) {
        before->forceActiveFocus(Qt::PopupFocusReason);
        return;
    }
    m_lastOutsidePopup = item;
}

void WindowFocus::setKeyboardMode(bool on)
{
    if (m_keyboardMode == on)
        return;
    m_keyboardMode = on;
    emit keyboardModeChanged();
}

bool WindowFocus::moveFocus(bool forward)
{
    QQuickItem* layer = topHold();
    QList<QQuickItem*> stops;
    collectStops(layer ? layer : m_window->contentItem(), stops);
    if (stops.isEmpty())
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    const qsizetype at = focused ? stops.indexOf(stopAt(focused)) : -1;
    // From outside every stop the walk starts at either end; it wraps.
    qsizetype next = 0;
    if (at < 0)
        next = forward ? 0 : stops.size() - 1;
    else
        next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
    QQuickItem* target = stops.at(next);
    // A stop that is a focus scope (a list) would hand the focus on to the stop inside it
    // that had it last (a field of its header): it takes it itself, or gives it to the
    // row it keeps.
    if (target->flags() & QQuickItem::ItemIsFocusScope) {
        QQuickItem* inner = target->scopedFocusItem();
        if (inner && stopAt(inner) != target)
            inner->setFocus(false);
    }
    target->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    reveal(target);
    return true;
}

bool WindowFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setKeyboardMode(false);
        return false;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        setKeyboardMode(true);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        // Inside an open menu Tab and Shift+Tab step through its items as Down and Up
        // do: walking on past it would leave the menu open behind the focus.
        if (inPopup(m_window->activeFocusItem())) {
            QKeyEvent step(QEvent::KeyPress, forward ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(m_window, &step);
            return true;
        }
        moveFocus(forward);
        // Tab never reaches an item: inside a layer it must not leave it, and outside
        // one every item walks the same way.
        return true;
    }
    default:
        return false;
    }
}

// --- the attached object ---

WindowFocusAttached::WindowFocusAttached(QQuickItem* item)
    : QObject(item)
    , m_item(item)
{
    connect(item, &QQuickItem::windowChanged, this, &WindowFocusAttached::attachTo);
    connect(item, &QQuickItem::activeFocusChanged, this, &WindowFocusAttached::refresh);
    item->installEventFilter(this);
    attachTo(item->window());
}

WindowFocusAttached::~WindowFocusAttached()
{
    if (m_model && m_holding)
        m_model->release(this, WindowFocus::Restore::later);
}

void WindowFocusAttached::attachTo(QQuickWindow* window)
{
    WindowFocus* model = WindowFocus::of(window);
    if (model == m_model)
        return;
    if (m_model) {
        // The item left the window (unloaded, or the window goes): the focus goes back
        // once that has run its course.
        if (m_holding)
            m_model->release(this, WindowFocus::Restore::later);
        m_holding = false;
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (m_model) {
        connect(m_model, &WindowFocus::keyboardModeChanged, this, &WindowFocusAttached::refresh);
        connect(m_model, &WindowFocus::holdsChanged, this, &WindowFocusAttached::refresh);
    }
    refresh();
}

void WindowFocusAttached::setAfterChildren(bool after)
{
    if (m_afterChildren == after)
        return;
    m_afterChildren = after;
    emit afterChildrenChanged();
}

void WindowFocusAttached::takeFocus()
{
    if (!m_item)
        return;
    m_item->forceActiveFocus(Qt::OtherFocusReason);
    reveal(m_item);
}

void WindowFocusAttached::setHolds(bool holds)
{
    if (m_holds == holds)
        return;
    m_holds = holds;
    emit holdsChanged();
    refresh();
}

void WindowFocusAttached::refresh()
{
    if (m_model && m_holds != m_holding) {
        m_holding = m_holds;
        // hold() and release() call back into refresh() through holdsChanged.
        if (m_holding)
            m_model->hold(this);
        else
            m_model->release(this);
        return;
    }
    const bool visual = m_item && m_model && m_model->keyboardMode() && m_item->hasActiveFocus();
    if (visual != m_visual) {
        m_visual = visual;
        emit visualChanged();
    }
    QQuickItem* top = m_model ? m_model->topHold() : nullptr;
    const bool blocked = top && m_item && !inside(m_item, top) && !m_item->isAncestorOf(top);
    if (blocked != m_blocked) {
        m_blocked = blocked;
        emit blockedChanged();
    }
}

bool WindowFocusAttached::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_item || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool activates = modifiers == Qt::NoModifier
        && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    if (activates && isSignalConnected(QMetaMethod::fromSignal(&WindowFocusAttached::activated))) {
        if (!key->isAutoRepeat())
            emit activated();
        return true;
    }
    const bool menu = (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menu && isSignalConnected(QMetaMethod::fromSignal(&WindowFocusAttached::menuRequested))) {
        emit menuRequested();
        return true;
    }
    return false;
}

} // namespace quorvik
