import QtQuick
import QtQuick.Controls
import Quorvik

// The Transforms screen: header with the counts, the hero strip, "My Transforms" with
// Reset to defaults and Create New, the grid of cards and the create tile; the editor
// overlay in a layer of its own and the two confirmations. Every rule is
// TransformsScreenModel's. `shown` says the screen is in front, which lends it the
// window's New command.
Rectangle {
    id: screen
    required property MainWindowRoot root
    property bool shown: true
    readonly property TransformsScreenModel model: TransformsScreenModel {}

    objectName: "screen.transforms"
    color: Tokens.paper

    Binding {
        target: screen.model
        property: "active"
        value: screen.shown && screen.visible
        when: screen.model !== null
    }

    MainHeader {
        id: header
        crumb: "Workspace"
        title: "Transforms."
        HMeta {
            objectName: "transforms.meta"
            lines: screen.model ? [screen.model.headerMeta] : []
        }
    }

    Flickable {
        id: page
        objectName: "transforms.page"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 32
            width: page.width - 64
            topPadding: 18
            bottomPadding: 32
            spacing: 20

            Rectangle {
                width: parent.width
                height: heroRow.implicitHeight + 26
                radius: 12
                color: Tokens.accentSoft
                border.width: 0.5
                border.color: Tokens.rule
                Row {
                    id: heroRow
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 11
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "wand.and.stars"
                        size: 13
                        color: Tokens.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Highlight any text, hit a hotkey, watch it rewrite itself."
                        textFormat: Text.PlainText
                        font: Tokens.display(12.5, Font.Medium)
                        color: Tokens.accentText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item {
                width: parent.width
                height: Math.max(sectionTitle.implicitHeight, createButton.implicitHeight)
                Text {
                    id: sectionTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: "My Transforms"
                    textFormat: Text.PlainText
                    font.family: Tokens.display(17, Font.DemiBold).family
                    font.pixelSize: Tokens.pixelSize(17)
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.34
                    color: Tokens.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    AppButton {
                        objectName: "transforms.reset"
                        title: "Reset to defaults"
                        kind: AppButton.Ghost
                        onClicked: screen.model.askReset()
                    }
                    AppButton {
                        id: createButton
                        objectName: "transforms.create"
                        title: "Create New"
                        kind: AppButton.Primary
                        onClicked: screen.model.openCreate()
                    }
                }
            }

            // The cards and the create tile are one stop: Tab reaches the current cell,
            // the arrows (Home, End) move it, in reading order and by rows.
            Grid {
                id: grid
                objectName: "transforms.grid"
                readonly property transformGridColumns layout: screen.model ? screen.model.gridColumns(content.width) : unsized
                // What the grid shows before it has a model: one column.
                property transformGridColumns unsized
                readonly property int cells: cards.count + 1
                property int current: 0
                readonly property int shownCurrent: Math.min(current, cells - 1)
                columns: layout.count
                columnSpacing: 16
                rowSpacing: 16

                function cell(at) { return at < cards.count ? cards.itemAt(at) : createTile }
                function step(key) {
                    let to = -1
                    switch (key) {
                    case Qt.Key_Left: to = shownCurrent - 1; break
                    case Qt.Key_Right: to = shownCurrent + 1; break
                    case Qt.Key_Up: to = shownCurrent - columns; break
                    case Qt.Key_Down: to = Math.min(shownCurrent + columns, cells - 1); break
                    case Qt.Key_Home: to = 0; break
                    case Qt.Key_End: to = cells - 1; break
                    default: return false
                    }
                    // The cell taking the focus becomes current (its activeFocusChanged).
                    if (to >= 0 && to < cells && to !== shownCurrent)
                        cell(to).takeFocus()
                    return true
                }

                // The cards stay built while one changes (its hotkey, say), so the
                // focused card keeps the focus.
                Repeater {
                    id: cards
                    model: ValueListModel { values: screen.model ? screen.model.cards : [] }
                    delegate: TransformCard {
                        required property transformCardContent modelData
                        required property int index
                        objectName: "transforms.card." + index
                        width: grid.layout.width
                        card: modelData
                        activeFocusOnTab: index === grid.shownCurrent
                        Keys.onPressed: (event) => { event.accepted = grid.step(event.key) }
                        onActiveFocusChanged: if (activeFocus) grid.current = index
                        function takeFocus() { WindowFocus.takeFocus() }
                        onPrimary: screen.model.rebind(modelData.id)
                        onEdit: screen.model.openEdit(modelData.id)
                        onRemove: screen.model.askDelete(modelData.id)
                    }
                }
                CreateYourOwnTile {
                    id: createTile
                    objectName: "transforms.createTile"
                    width: grid.layout.width
                    activeFocusOnTab: grid.shownCurrent === grid.cells - 1
                    Keys.onPressed: (event) => { event.accepted = grid.step(event.key) }
                    onActiveFocusChanged: if (activeFocus) grid.current = grid.cells - 1
                    function takeFocus() { WindowFocus.takeFocus() }
                    onTapped: screen.model.openCreate()
                }
            }
        }
    }

    // The editor over the window, fading in and out.
    WindowLayer {
        id: overlay
        objectName: "transforms.overlay"
        z: 20
        visible: opacity > 0
        opacity: editorLoader.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Loader {
            id: editorLoader
            anchors.fill: parent
            active: screen.model !== null && screen.model.editor !== null
            sourceComponent: EditTransformModal {
                model: screen.model.editor
            }
        }
    }

    ConfirmationDialog {
        objectName: "transforms.deleteDialog"
        anchors.fill: parent
        z: 30
        shown: screen.model ? screen.model.deleteDialogShown : false
        title: "Delete this transform?"
        message: "This removes the custom transform and its hotkey binding."
        actionTitle: screen.model ? screen.model.deleteButtonTitle : ""
        onConfirmed: screen.model.confirmDelete()
        onDismissed: screen.model.dismissDelete()
    }
    ConfirmationDialog {
        objectName: "transforms.resetDialog"
        anchors.fill: parent
        z: 30
        shown: screen.model ? screen.model.resetDialogShown : false
        title: "Reset all transform hotkeys?"
        message: "Clears every built-in transform's hotkey override. Your custom transforms and their bindings are untouched."
        actionTitle: "Reset hotkeys"
        onConfirmed: screen.model.confirmReset()
        onDismissed: screen.model.dismissReset()
    }
}
