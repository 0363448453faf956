import QtQuick
import Quorvik

// A compact segmented picker. `options` is a list of { value, label }, shown left to
// right, each value an enumerator; the segment whose value equals `selection` shows as
// selected. A click on a segment reports its value through `picked`, also when it is
// already selected, and the owner stores it (the stored value flows back into
// `selection`).
Rectangle {
    id: pill
    // Object literals at the callers: Qt 6.4's QML builds no value type from one.
    required property var options
    property int selection: -1
    // Space around each segment's label.
    property real horizontalPadding: 12
    property real verticalPadding: 5
    signal picked(int value)

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: Math.max(segments.implicitHeight, 0) + 6
    radius: 9
    color: Tokens.paper3
    border.width: 0.5
    border.color: Tokens.rule

    Row {
        id: segments
        x: 3
        y: 3
        spacing: 3

        Repeater {
            model: pill.options
            delegate: Rectangle {
                id: segment
                required property var modelData // one of `options`
                required property int index
                readonly property bool selected: modelData.value === pill.selection

                objectName: "segment." + index
                implicitWidth: label.implicitWidth + 2 * pill.horizontalPadding
                implicitHeight: label.implicitHeight + 2 * pill.verticalPadding
                radius: 7
                color: selected ? Tokens.bgRaised : "transparent"
                border.width: 0.5
                border.color: selected ? Tokens.rule : "transparent"
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: selected
                Accessible.onPressAction: pill.picked(segment.modelData.value)
                activeFocusOnTab: true
                WindowFocus.onActivated: pill.picked(segment.modelData.value)

                CastShadow {
                    z: -1
                    target: segment
                    cornerRadius: segment.radius
                    shadow: Tokens.cardShadow
                    visible: segment.selected
                }

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    textFormat: Text.PlainText
                    font.family: Tokens.display(11.5, Font.DemiBold).family
                    font.pixelSize: Tokens.pixelSize(11.5)
                    font.weight: Font.DemiBold
                    color: segment.selected ? Tokens.ink : Tokens.inkMute
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: pill.picked(segment.modelData.value)
                }
                FocusRing {}
            }
        }
    }
}
