import QtQuick
import QtQuick.Window
import Quorvik

// Close, minimise and maximise for a frameless window, centred in the top band.
Row {
    id: buttons
    required property Window window
    property real bandHeight: 50

    enum Action { Close, Minimise, Zoom }

    x: 14
    y: (bandHeight - height) / 2
    spacing: 8

    Repeater {
        // No colour in the model: a model reading a theme colour is rebuilt, with every
        // button, on each flip of the theme.
        model: [
            { action: WindowButtons.Close, name: "close", symbol: "xmark", label: "Close" },
            { action: WindowButtons.Minimise, name: "minimise", symbol: "minus", label: "Minimise" },
            { action: WindowButtons.Zoom, name: "zoom", symbol: "plus", label: "Maximise" }
        ]
        delegate: Rectangle {
            id: dot
            required property var modelData
            required property int index
            objectName: "window." + modelData.name
            width: 12
            height: 12
            radius: 6
            color: index === 0 ? Tokens.err : index === 1 ? Tokens.warn : Tokens.ok
            border.width: 0.5
            border.color: Tokens.rule2
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.onPressAction: act()

            function act() {
                if (modelData.action === WindowButtons.Close)
                    buttons.window.close()
                else if (modelData.action === WindowButtons.Minimise)
                    buttons.window.showMinimized()
                else if (buttons.window.visibility === Window.Maximized)
                    buttons.window.showNormal()
                else
                    buttons.window.showMaximized()
            }

            SymbolIcon {
                anchors.centerIn: parent
                name: dot.modelData.symbol
                size: 9
                color: "#4d000000"
                visible: hover.containsMouse
            }
            MouseArea {
                id: hover
                anchors.fill: parent
                anchors.margins: -3
                hoverEnabled: true
                onClicked: dot.act()
            }
        }
    }
}
