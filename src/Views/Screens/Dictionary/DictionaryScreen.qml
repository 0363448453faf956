import QtQuick
import QtQuick.Controls
import Quorvik

// The Dictionary screen: header with "Add new", then one list that scrolls the whole
// page (the explainer and the list header ride in its header, the empty state in its
// footer), then the footer bar with the sync status, the keyterm count and Refresh.
// Every rule is the model's; `shown` says the screen is in front, which lends it the
// window's New and Find.
Rectangle {
    id: screen
    required property MainWindowRoot root
    property bool shown: true
    readonly property DictionaryScreenModel model: DictionaryScreenModel {}

    objectName: "screen.dictionary"
    color: Tokens.paper

    Binding {
        target: screen.model
        property: "active"
        value: screen.shown && screen.visible
    }
    Connections {
        target: screen.model
        // One turn later: the field the same command showed is laid out by then.
        function onFocusSearchRequested() {
            Qt.callLater(function() {
                if (list.headerItem)
                    list.headerItem.focusSearch()
            })
        }
    }

    MainHeader {
        id: header
        crumb: "Workspace / Dictionary"
        title: "Dictionary"
        AppButton {
            objectName: "dictionary.add"
            title: "Add new"
            kind: AppButton.Primary
            onClicked: screen.model.addNew()
        }
    }

    FocusList {
        id: list
        objectName: "dictionary.list"
        anchors.top: header.bottom
        anchors.bottom: footerRule.top
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: screen.model.rows
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        header: Column {
            id: top
            width: list.width
            topPadding: 18
            spacing: 16
            function focusSearch() { search.focusInput() }

            Item {
                // Fades out over 0.18 s once dismissed, then gives its room back.
                x: 32
                width: top.width - 64
                height: explainer.opacity > 0 ? explainer.implicitHeight : 0
                visible: explainer.opacity > 0
                DictionaryExplainer {
                    id: explainer
                    width: parent.width
                    model: screen.model
                    opacity: screen.model.explainerShown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                }
            }
            Item {
                x: 32
                width: top.width - 64
                height: Math.max(countText.implicitHeight, search.visible ? search.height : 0)
                Text {
                    id: countText
                    objectName: "dictionary.count"
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.model.countLabel.toUpperCase()
                    textFormat: Text.PlainText
                    font.family: Tokens.mono(10.5, Font.Medium).family
                    font.pixelSize: Tokens.pixelSize(10.5)
                    font.weight: Font.Medium
                    font.letterSpacing: 0.4
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DictionarySearchField {
                    id: search
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(280, Math.max(0, parent.width - countText.implicitWidth - 12))
                    visible: screen.model.showsSearch
                    model: screen.model
                }
            }
            // The list card starts 16 below the list header.
            Item { width: 1; height: 0 }
        }

        // The card behind the rows: the rows draw their own hover and rules.
        Rectangle {
            id: card
            parent: list.contentItem
            z: -1
            x: 32
            y: 0
            width: list.width - 64
            height: list.count > 0 && list.headerItem && list.footerItem
                ? list.contentHeight - list.headerItem.height - list.footerItem.height : 0
            visible: list.count > 0
            radius: 12
            color: Tokens.paper2
            CastShadow { z: -1; target: card; cornerRadius: card.radius; shadow: Tokens.cardShadow }
        }
        Rectangle {
            parent: list.contentItem
            z: 1
            x: card.x
            y: card.y
            width: card.width
            height: card.height
            visible: card.visible
            radius: 12
            color: "transparent"
            border.width: 0.5
            border.color: Tokens.rule
        }

        delegate: DictionaryTermRow {
            x: 32
            width: list.width - 64
            onEdit: screen.model.edit(termID)
            onDeleteRequested: screen.model.requestDelete(termID)
            onToggleFavorite: screen.model.toggleFavorite(termID)
        }

        footer: Item {
            width: list.width
            height: (emptyCard.visible ? emptyCard.height : 0) + 28
            RowList {
                id: emptyCard
                x: 32
                width: parent.width - 64
                visible: screen.model.emptyState !== DictionaryScreenModel.EmptyState.none
                DictionaryEmptyState {
                    width: parent.width
                    model: screen.model
                }
            }
        }
    }

    Rectangle {
        id: footerRule
        anchors.bottom: footer.top
        width: parent.width
        height: 0.5
        color: Tokens.rule
    }

    Rectangle {
        id: footer
        objectName: "dictionary.footer"
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.max(statusText.implicitHeight, refresh.height) + 24
        color: Tokens.paper2

        Text {
            id: statusText
            objectName: "dictionary.status"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, keyterms.x - 10 - x)
            visible: text !== ""
            text: screen.model.footerStatus
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Tokens.mono(11)
            color: screen.model.footerIsError ? Tokens.err : Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: keyterms
            objectName: "dictionary.keyterms"
            anchors.right: refresh.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: screen.model.keytermLine
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Tokens.inkMute
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AppButton {
            id: refresh
            objectName: "dictionary.refresh"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            title: "Refresh"
            kind: AppButton.Ghost
            onClicked: screen.model.refresh()
        }
    }

    ConfirmationDialog {
        objectName: "dictionary.deleteDialog"
        anchors.fill: parent
        shown: screen.model.deletePending
        title: "Delete this word?"
        message: "Dictation stops sending this word to the transcriber."
        actionTitle: screen.model.deleteButtonTitle
        onConfirmed: screen.model.confirmDelete()
        onDismissed: screen.model.cancelDelete()
    }
}
