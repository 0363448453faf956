import QtQuick
import QtQuick.Controls
import Quorvik

// The Home side column: the loading card until the first figures arrive, else the
// three figures and the usage card; then the record hotkey with "Change…".
Column {
    id: panelView
    required property HomeStatsPanelModel panel

    objectName: "home.stats"
    spacing: 16

    component Card: Rectangle {
        radius: 16
        color: Tokens.paper
        border.width: 0.5
        border.color: Tokens.rule
        width: parent ? parent.width : 0
    }
    component Caption: Text {
        property real tracking: 0
        textFormat: Text.PlainText
        font: Tokens.tracked(Tokens.mono(10.5), tracking)
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Metric: Column {
        id: metric
        property string value
        property string label
        property string name
        width: parent ? parent.width : 0
        spacing: 4
        Text {
            objectName: metric.name
            width: parent.width
            text: metric.value
            textFormat: Text.PlainText
            font: Tokens.tracked(Tokens.display(28, Font.DemiBold), Tokens.displayTracking(28))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Tokens.pixelSize(28 * 0.7)
            color: Tokens.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Caption { text: metric.label.toUpperCase(); tracking: 0.3 }
    }

    Card {
        objectName: "home.stats.loading"
        visible: panelView.panel && panelView.panel.loading
        height: loadingColumn.implicitHeight + 64
        Column {
            id: loadingColumn
            y: 32
            width: parent.width
            spacing: 12
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
            Caption {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Loading usage…")
            }
        }
    }

    Card {
        objectName: "home.stats.figures"
        visible: !panelView.panel || !panelView.panel.loading
        height: metrics.implicitHeight + 40
        Column {
            id: metrics
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 20
            Metric { name: "home.stats.totalWords"; value: panelView.panel ? panelView.panel.totalWords : ""; label: "total words" }
            Metric { name: "home.stats.wpm"; value: panelView.panel ? panelView.panel.wpm : ""; label: "wpm" }
            Metric { name: "home.stats.third"; value: panelView.panel ? panelView.panel.thirdValue : ""; label: panelView.panel ? panelView.panel.thirdLabel : "" }
        }
    }

    // The usage card: this month's words and the account's allowance.
    Card {
        objectName: "home.usage"
        visible: !panelView.panel || !panelView.panel.loading
        height: usage.implicitHeight + 40
        Column {
            id: usage
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12
            Text {
                text: qsTr("Your usage").toUpperCase()
                textFormat: Text.PlainText
                font: Tokens.tracked(Tokens.display(11, Font.DemiBold), 0.2)
                color: Tokens.inkMute
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Flow {
                width: parent.width
                spacing: 4
                Text {
                    id: headline
                    objectName: "home.usage.headline"
                    text: panelView.panel ? panelView.panel.usageHeadline : ""
                    textFormat: Text.PlainText
                    font: Tokens.tracked(Tokens.display(22, Font.DemiBold), Tokens.displayTracking(22))
                    color: Tokens.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "home.usage.suffix"
                    height: headline.height
                    verticalAlignment: Text.AlignBottom
                    bottomPadding: 4
                    text: panelView.panel ? panelView.panel.usageSuffix : ""
                    textFormat: Text.PlainText
                    font: Tokens.display(12)
                    color: Tokens.inkMute
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Caption {
                objectName: "home.usage.caption"
                width: parent.width
                wrapMode: Text.Wrap
                color: Tokens.inkFaint
                text: panelView.panel ? panelView.panel.usageCaption : ""
            }
        }
    }

    Card {
        objectName: "home.binding"
        color: Tokens.paper2
        height: bindingColumn.implicitHeight + 32
        Column {
            id: bindingColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10
            Caption { text: qsTr("Active binding").toUpperCase(); tracking: 0.4 }
            // The keys, and "Change…" at the trailing edge while both fit on one line.
            Flow {
                width: parent.width
                spacing: 10
                KeyComboView {
                    id: keys
                    objectName: "home.binding.keys"
                    keyCode: panelView.panel ? panelView.panel.recordKeyCode : 0xFFFF
                    modifiers: panelView.panel ? panelView.panel.recordModifiers : 0
                }
                Item {
                    readonly property real room: parent.width - keys.implicitWidth - change.width - 2 * parent.spacing
                    width: Math.max(room, 0)
                    height: 1
                    visible: room >= 0
                }
                Rectangle {
                    id: change
                    objectName: "home.binding.change"
                    width: changeLabel.implicitWidth + 20
                    height: changeLabel.implicitHeight + 8
                    radius: 6
                    color: Tokens.paper2
                    border.width: 0.5
                    border.color: Tokens.rule2
                    Accessible.role: Accessible.Button
                    Accessible.name: changeLabel.text
                    Accessible.onPressAction: panelView.panel.changeBinding()
                    activeFocusOnTab: true
                    WindowFocus.onActivated: panelView.panel.changeBinding()
                    FocusRing {}
                    Text {
                        id: changeLabel
                        anchors.centerIn: parent
                        text: qsTr("Change…")
                        textFormat: Text.PlainText
                        font: Tokens.display(11.5, Font.Medium)
                        color: Tokens.ink
                    }
                    MouseArea { anchors.fill: parent; onClicked: panelView.panel.changeBinding() }
                }
            }
        }
    }
}
