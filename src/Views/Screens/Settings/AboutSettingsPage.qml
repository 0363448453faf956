import QtQuick
import Quorvik

// The About page over its model: the version card with "Check for Updates…" while the
// updater can check, and the credit line. Each showing refreshes the usage once.
SettingsPageFrame {
    id: page
    required property MainWindowRoot root
    property bool shown: true
    readonly property AboutSettings model: AboutSettings {
        compact: page.compact
    }

    objectName: "settings.about"
    crumb: "Settings / About"
    title: "About."
    headerLines: ["version " + (model ? model.version : "—"), "build " + (model ? model.buildNumber : "—")]

    Binding {
        target: page.model
        property: "active"
        value: page.shown && page.visible
    }

    component InfoLine: Row {
        id: line
        property string label
        property string value
        spacing: 14
        Text {
            width: 60
            text: parent.label
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Qt.rgba(1, 1, 1, 0.45)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: line.objectName + ".value"
            text: parent.value
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Qt.rgba(1, 1, 1, 0.85)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Item {
        objectName: "settings.about.card"
        width: Math.min(parent.width, 460)
        height: cardColumn.implicitHeight + 56
        CastShadow { target: hero; cornerRadius: 12; shadow: Tokens.cardShadow }
        GradientFill {
            id: hero
            anchors.fill: parent
            radius: 12
            gradient: Tokens.heroGrad
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.06)
        }
        Column {
            id: cardColumn
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 16
            Text {
                objectName: "settings.about.appName"
                text: "Quorvik"
                textFormat: Text.PlainText
                font.family: Tokens.display(32, Font.Bold).family
                font.pixelSize: Tokens.pixelSize(32)
                font.weight: Font.Bold
                font.letterSpacing: -0.64
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Column {
                spacing: 6
                InfoLine { objectName: "settings.about.version"; label: "version"; value: page.model ? page.model.version : "—" }
                InfoLine { objectName: "settings.about.build"; label: "build"; value: page.model ? page.model.buildNumber : "—" }
                InfoLine { label: "channel"; value: page.model ? page.model.channel : "beta" }
            }
            AppButton {
                objectName: "settings.about.checkForUpdates"
                visible: page.model && page.model.canCheckForUpdates
                title: "Check for Updates…"
                onClicked: page.model.checkForUpdates()
            }
        }
    }
    Item { width: 1; height: 22 + 8 }
    Text {
        objectName: "settings.about.credit"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: page.model ? page.model.credit : ""
        textFormat: Text.PlainText
        font: Tokens.mono(10.5)
        color: Tokens.inkFaint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
