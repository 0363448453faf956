import QtQuick

// Our own neutral mark for the downloaded model: five bars of a level meter on the
// white tile, drawn rather than taken from any maker's artwork.
Item {
    id: mark
    readonly property list<real> levels: [0.45, 0.8, 1.0, 0.65, 0.35]

    Row {
        anchors.centerIn: parent
        spacing: mark.width * 0.08
        Repeater {
            model: mark.levels
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: mark.width * 0.12
                height: mark.height * modelData
                radius: width / 2
                color: "#3b8f2a"
            }
        }
    }
}
