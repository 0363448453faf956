import QtQuick
import Quorvik

// The window's banner corner. A new banner slides in from the trailing edge while the
// one it replaces slides out, each its own card; only a shown card's Undo takes clicks.
Item {
    id: overlay
    required property bool hasBanner
    required property string bannerID
    required property string title
    required property string message
    required property string icon
    required property int accent // a Tokens.Color
    required property bool undoable
    // The Undo of the banner `bannerID`.
    signal undo(string bannerID)

    width: 340
    height: 200

    ListModel { id: cards }

    function sync() {
        for (let i = 0; i < cards.count; ++i)
            cards.setProperty(i, "leaving", true)
        if (hasBanner)
            cards.append({ cardID: bannerID, cardTitle: title, cardMessage: message, cardIcon: icon,
                           cardAccent: accent, cardUndoable: undoable, leaving: false })
    }
    // The banner's properties change one after another on one signal: the card is
    // made once all of them hold the new banner's values, never from a half-changed set.
    onBannerIDChanged: Qt.callLater(sync)
    onHasBannerChanged: if (!hasBanner) Qt.callLater(sync)
    Component.onCompleted: if (hasBanner) sync()

    Repeater {
        model: cards
        delegate: AppNotificationCard {
            id: shown
            required property int index
            required property string cardTitle
            required property string cardMessage
            required property string cardIcon
            required property int cardAccent
            required property bool cardUndoable
            required property string cardID
            required property bool leaving
            title: cardTitle
            message: cardMessage
            icon: cardIcon
            undoable: cardUndoable
            enabled: !leaving
            onUndo: overlay.undo(cardID)
            property bool entered: false
            accent: Tokens.dark ? Tokens.colorOf(cardAccent) : Tokens.colorOf(cardAccent)
            x: leaving || !entered ? 360 : 0
            opacity: leaving || !entered ? 0 : 1
            Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            Behavior on opacity {
                NumberAnimation {
                    duration: 180
                    easing.type: Easing.OutCubic
                    onRunningChanged: if (!running && shown.leaving) cards.remove(shown.index)
                }
            }
            Component.onCompleted: entered = true
        }
    }
}
