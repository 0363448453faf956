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

    component Dot: Rectangle {
        id: dot
        required property int action
        required property string name
        required property string symbol
        required property string label
        objectName: "window." + name
        width: 12
        height: 12
        radius: 6
        color: action === WindowButtons.Close ? Tokens.err : action === WindowButtons.Minimise ? Tokens.warn : Tokens.ok
        border.width: 0.5
        border.color: Tokens.rule2
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: act()

        function act() {
            if (action === WindowButtons.Close)
                buttons.window.close()
            else if (action === WindowButtons.Minimise)
                buttons.window.showMinimized()
            else if (buttons.window.visibility === Window.Maximized)
                buttons.window.showNormal()
            else
                buttons.window.showMaximized()
        }

        SymbolIcon {
            anchors.centerIn: parent
            name: dot.symbol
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

    Dot { action: WindowButtons.Close; name: "close"; symbol: "xmark"; label: "Close" }
    Dot { action: WindowButtons.Minimise; name: "minimise"; symbol: "minus"; label: "Minimise" }
    Dot { action: WindowButtons.Zoom; name: "zoom"; symbol: "plus"; label: "Maximise" }
}
