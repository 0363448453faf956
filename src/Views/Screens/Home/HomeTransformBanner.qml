import QtQuick
import Quorvik

// The banner pointing to Transforms: the same dark gradient, white title and
// translucent body in both appearances; "Try it out" is a white pill with the words
// cut out of it, so the gradient shows through the letters.
Item {
    id: banner
    signal tryIt()
    signal howItWorks()

    objectName: "home.banner"
    implicitHeight: content.implicitHeight + 56

    GradientFill {
        anchors.fill: parent
        gradient: Tokens.heroGrad
        radius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }

    Column {
        id: content
        x: 28
        y: 28
        width: banner.width - 56
        spacing: 14

        Text {
            objectName: "home.banner.title"
            width: parent.width
            text: qsTr("Transform works anywhere you write")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.tracked(Tokens.display(22, Font.DemiBold), Tokens.displayTracking(22))
            color: "#ffffff"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            width: Math.min(parent.width, 480)
            text: qsTr("Apply transforms after dictation to rewrite, shorten, or restyle your text in one step.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Tokens.pixelSize(13.5) + 3 + 4
            font: Tokens.display(13.5)
            color: Qt.rgba(1, 1, 1, 0.68)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            spacing: 10
            topPadding: 4
            HomeTransformPill {
                id: pill
                objectName: "home.banner.try"
                width: 80
                height: 27
                Accessible.role: Accessible.Button
                Accessible.name: "Try it out"
                Accessible.onPressAction: banner.tryIt()
                activeFocusOnTab: true
                WindowFocus.onActivated: banner.tryIt()
                FocusRing {}
                MouseArea { anchors.fill: parent; onClicked: banner.tryIt() }
            }
            Item {
                objectName: "home.banner.how"
                width: howLabel.implicitWidth + 28
                height: 27
                Accessible.role: Accessible.Button
                Accessible.name: howLabel.text
                Accessible.onPressAction: banner.howItWorks()
                activeFocusOnTab: true
                WindowFocus.onActivated: banner.howItWorks()
                FocusRing {}
                Text {
                    id: howLabel
                    anchors.centerIn: parent
                    text: qsTr("How it works")
                    textFormat: Text.PlainText
                    font: Tokens.display(12, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.86)
                }
                MouseArea { anchors.fill: parent; onClicked: banner.howItWorks() }
            }
        }
    }
}
