import QtQuick
import QtQuick.Controls
import Quorvik

// The latest captures: a header with the search field and "View all", then a card
// with one section a day and a row a capture (time, text, and its actions).
Column {
    id: feedView
    required property HomeActivityFeedModel feed

    objectName: "home.activity"
    spacing: 10

    Connections {
        target: feedView.feed
        function onFocusSearchRequested() { search.forceActiveFocus() }
    }

    Item {
        width: parent.width
        height: Math.max(searchBox.height, viewAll.height)

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Activity").toUpperCase()
            textFormat: Text.PlainText
            font: Tokens.tracked(Tokens.display(11, Font.DemiBold), 0.2)
            color: Tokens.inkMute
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            id: searchBox
            anchors.right: viewAll.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: searchRow.implicitWidth + 20
            height: searchRow.implicitHeight + 10
            radius: 6
            color: Tokens.paper2
            border.width: 0.5
            border.color: Tokens.rule
            Row {
                id: searchRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolIcon {
                    name: "magnifyingglass"
                    size: 11
                    weight: Font.Medium
                    color: Tokens.inkFaint
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextInput {
                    id: search
                    activeFocusOnTab: true
                    objectName: "home.activity.search"
                    width: 140
                    anchors.verticalCenter: parent.verticalCenter
                    font: Tokens.display(12)
                    color: Tokens.ink
                    clip: true
                    selectByMouse: true
                    text: feedView.feed ? feedView.feed.searchText : ""
                    onTextEdited: feedView.feed.searchText = text
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Search")
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: search.text === ""
                        text: qsTr("Search")
                        textFormat: Text.PlainText
                        font: Tokens.display(12)
                        color: Tokens.inkFaint
                    }
                }
            }
        }
        Item {
            id: viewAll
            objectName: "home.activity.viewAll"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: viewAllRow.implicitWidth
            height: 24
            Accessible.role: Accessible.Button
            Accessible.name: viewAllText.text
            Accessible.onPressAction: feedView.feed.viewAll()
            Row {
                id: viewAllRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    id: viewAllText
                    text: qsTr("View all")
                    textFormat: Text.PlainText
                    font: Tokens.display(11.5, Font.Medium)
                    color: Tokens.ink
                }
                SymbolIcon {
                    name: "arrow.right"
                    size: 10
                    weight: Font.Medium
                    color: Tokens.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea { anchors.fill: parent; onClicked: feedView.feed.viewAll() }
        }
    }

    Rectangle {
        id: card
        objectName: "home.activity.card"
        width: parent.width
        height: body.implicitHeight
        radius: 12
        color: Tokens.paper
        border.width: 0.5
        border.color: Tokens.rule
        clip: true

        Column {
            id: body
            width: parent.width

            Text {
                objectName: "home.activity.empty"
                visible: !feedView.feed || feedView.feed.isEmpty
                width: parent.width
                leftPadding: 18
                rightPadding: 18
                topPadding: 22
                bottomPadding: 22
                text: feedView.feed ? feedView.feed.emptyMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.display(13)
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Repeater {
                model: feedView.feed ? feedView.feed.groups : []
                delegate: Column {
                    id: section
                    required property homeFeedDay modelData
                    width: body.width

                    Text {
                        width: parent.width
                        leftPadding: 18
                        rightPadding: 18
                        topPadding: 16
                        bottomPadding: 8
                        text: section.modelData.title
                        textFormat: Text.PlainText
                        font: Tokens.tracked(Tokens.mono(10.5), 0.6)
                        color: Tokens.inkFaint
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: HomeActivityRow {
                            width: section.width
                            feed: feedView.feed
                        }
                    }
                }
            }
        }
    }
}
