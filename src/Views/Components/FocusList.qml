import QtQuick
import QtQuick.Window
import Quorvik

// A list that is one tab stop, reached after the controls of its header: Up and Down
// (Home, End) move its current row, which stays in view and shows as the pointer's
// would, with the ring, while the list has the keyboard focus (`keyboardCurrent` of
// the row: its `WindowFocus.visual`). The current row takes the keys a pointer road
// has under it: Return and Enter call its `keyOpen()`, Delete its `keyDelete()`, the
// Menu key and Shift+F10 its `keyMenu()`, each only when the row has one. While the
// focus is elsewhere the list has no current row: a view hands its current row the
// focus whenever the rows change, which would take it from a field of the header.
ListView {
    id: list

    property int keptIndex: 0
    // The focus is on the list's own stop (the list or its row), not elsewhere in it.
    // Kept by `followFocus`, not bound: giving the list a current row hands that row the
    // focus, which moves the window's focus again while the change is still being
    // handled; a binding would be asked for its value inside its own update (a binding
    // loop, which leaves it stale).
    property bool rowsFocused: false

    function holdsRow(item) {
        for (let at = item; at; at = at.parent) {
            if (at.parent === list.contentItem)
                return at !== list.headerItem && at !== list.footerItem
        }
        return false
    }
    function followFocus() {
        const item = list.Window.activeFocusItem
        const focused = activeFocus && item !== null && (item === list || holdsRow(item))
        if (focused === rowsFocused)
            return
        rowsFocused = focused
        if (focused && currentIndex < 0 && count > 0) {
            currentIndex = Math.min(keptIndex, count - 1)
        } else if (!focused && currentIndex >= 0) {
            keptIndex = currentIndex
            currentIndex = -1
        }
    }
    function callCurrent(name) {
        if (!currentItem || typeof currentItem[name] !== "function")
            return false
        currentItem[name]()
        return true
    }

    activeFocusOnTab: true
    WindowFocus.afterChildren: true
    keyNavigationEnabled: rowsFocused
    highlightFollowsCurrentItem: false
    currentIndex: -1
    onActiveFocusChanged: followFocus()
    Window.onActiveFocusItemChanged: followFocus()
    // Rows that arrive while the empty list has the focus: the first becomes current.
    onCountChanged: if (rowsFocused && currentIndex < 0 && count > 0) currentIndex = Math.min(keptIndex, count - 1)
    onCurrentIndexChanged: if (rowsFocused && currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

    Keys.onReturnPressed: (event) => { event.accepted = rowsFocused && callCurrent("keyOpen") }
    Keys.onEnterPressed: (event) => { event.accepted = rowsFocused && callCurrent("keyOpen") }
    Keys.onDeletePressed: (event) => { event.accepted = rowsFocused && callCurrent("keyDelete") }
    Keys.onPressed: (event) => {
        if (!rowsFocused || count === 0)
            return
        if (event.key === Qt.Key_Home) {
            currentIndex = 0
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            currentIndex = count - 1
            event.accepted = true
        }
    }
    WindowFocus.onMenuRequested: if (rowsFocused) callCurrent("keyMenu")
}
