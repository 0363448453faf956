import QtQuick
import Quorvik

// What the list card shows instead of rows: the empty dictionary or no match, a
// glyph, a title, a message and one button, all as the screen's model words them.
Column {
    id: empty
    required property DictionaryScreenModel model

    objectName: "dictionary.empty"
    topPadding: 48
    bottomPadding: 48
    spacing: 10

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        height: implicitHeight + 2
        verticalAlignment: Text.AlignTop
        name: empty.model.emptyGlyph
        size: 20
        weight: Font.Light
        color: Tokens.inkFaint
    }
    Text {
        objectName: "dictionary.empty.title"
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.model.emptyTitle
        textFormat: Text.PlainText
        font: Tokens.display(13, Font.DemiBold)
        color: Tokens.ink2
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        objectName: "dictionary.empty.message"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(400, empty.width - 64)
        text: empty.model.emptyMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Tokens.display(12)
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.ceil(metrics.height) + 3
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        FontMetrics { id: metrics; font: Tokens.display(12) }
    }
    AppButton {
        objectName: "dictionary.empty.action"
        anchors.horizontalCenter: parent.horizontalCenter
        title: empty.model.emptyActionTitle
        kind: AppButton.Primary
        onClicked: empty.model.emptyAction()
    }
}
