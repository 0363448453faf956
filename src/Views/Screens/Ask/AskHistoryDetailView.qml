import QtQuick
import Quorvik

// One saved entry in full over the overview: Back (also Escape), the title line with
// Copy, the question, the rendered answer, its links, three details and Delete. Every
// link goes through the model, which opens plain web addresses only.
Rectangle {
    id: detailView
    required property AskHistoryDetailModel detail
    property bool escapeEnabled: true
    signal back()
    signal deleteEntry()

    objectName: "ask.history.detail"
    color: Tokens.paper
    Accessible.role: Accessible.Pane
    Accessible.name: "ask.history.detail"

    Binding {
        target: detailView.detail
        property: "linkColor"
        value: Tokens.accentText
    }

    EscapeKeyMonitor {
        objectName: "ask.history.escape"
        enabled: detailView.escapeEnabled && detailView.visible
        onAction: detailView.back()
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        font.family: Tokens.display(11, Font.DemiBold).family
        font.pixelSize: Tokens.pixelSize(11)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.2
        font.capitalization: Font.AllUppercase
        color: Tokens.inkMute
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component LinkRow: Item {
        id: linkRow
        required property string title
        required property string host
        required property string url
        signal activated(string url)
        objectName: "ask.history.link"
        width: parent ? parent.width : 0
        implicitHeight: titleLabel.implicitHeight
        Accessible.role: Accessible.Link
        Accessible.name: title.length > 0 ? title : host
        Accessible.description: url
        Accessible.onPressAction: linkRow.activated(url)
        activeFocusOnTab: true
        WindowFocus.onActivated: linkRow.activated(url)
        FocusRing {}
        Row {
            spacing: 6
            SymbolIcon { name: "link"; size: 10; weight: Font.Medium; color: Tokens.accentText; height: titleLabel.implicitHeight }
            Text {
                id: titleLabel
                width: Math.min(implicitWidth, linkRow.width - 16 - 12 - hostLabel.implicitWidth)
                text: linkRow.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.display(13, Font.Medium)
                color: Tokens.accentText
            }
            Text {
                id: hostLabel
                anchors.baseline: titleLabel.baseline
                text: linkRow.host
                textFormat: Text.PlainText
                font: Tokens.mono(10.5)
                color: Tokens.inkFaint
            }
        }
        MouseArea {
            id: linkArea
            objectName: "ask.history.link.area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: linkRow.activated(linkRow.url)
        }
        ToolTipText { shown: linkArea.containsMouse; text: linkRow.url }
    }

    component ToolTipText: Rectangle {
        property bool shown: false
        property alias text: tip.text
        visible: shown
        z: 10
        y: -height - 4
        width: tip.implicitWidth + 12
        height: tip.implicitHeight + 6
        radius: 4
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule2
        Text { id: tip; x: 6; y: 3; textFormat: Text.PlainText; font: Tokens.display(11); color: Tokens.ink }
    }

    component DetailCell: Column {
        required property string label
        required property string value
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " " + value
        Text {
            text: parent.label
            textFormat: Text.PlainText
            font.family: Tokens.mono(9.5).family
            font.pixelSize: Tokens.pixelSize(9.5)
            font.letterSpacing: 0.4
            font.capitalization: Font.AllUppercase
            color: Tokens.inkFaint
        }
        Text {
            objectName: "ask.history.detail." + parent.label.toLowerCase()
            text: parent.value
            textFormat: Text.PlainText
            font: Tokens.mono(11)
            color: Tokens.ink2
        }
    }

    MainHeader {
        id: header
        crumb: "Workspace / Ask / History"
        title: "Ask History"
        HMeta { lines: [detailView.detail.kindLine, "esc \u00B7 back"] }
    }

    Rectangle {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: Tokens.paper2

        Flickable {
            id: scroller
            objectName: "ask.history.detail.scroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 56
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: Math.max(28, (scroller.width - 900) / 2)
                y: 28
                width: Math.min(900, scroller.width - 56)
                spacing: 24

                Item {
                    objectName: "ask.history.back"
                    width: backRow.implicitWidth
                    height: backRow.implicitHeight + 4
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Back to Ask")
                    Accessible.description: qsTr("Back to Ask (Esc)")
                    Accessible.onPressAction: detailView.back()
                    activeFocusOnTab: true
                    WindowFocus.onActivated: detailView.back()
                    FocusRing {}
                    Row {
                        id: backRow
                        y: 2
                        spacing: 4
                        SymbolIcon { name: "chevron.left"; size: 10; weight: Font.DemiBold; color: Tokens.accentText; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: qsTr("Ask"); textFormat: Text.PlainText; font: Tokens.display(11.5, Font.DemiBold); color: Tokens.accentText }
                    }
                    MouseArea {
                        id: backArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: detailView.back()
                    }
                    ToolTipText { shown: backArea.containsMouse; text: qsTr("Back to Ask (Esc)") }
                }

                Column {
                    width: parent.width
                    spacing: 6
                    Item {
                        width: parent.width
                        height: Math.max(titleLine.implicitHeight, copyButton.implicitHeight)
                        Text {
                            id: titleLine
                            objectName: "ask.history.detail.title"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - copyButton.width - 12)
                            text: detailView.detail.titleLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Tokens.display(16, Font.DemiBold)
                            color: Tokens.ink
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        AppButton {
                            id: copyButton
                            objectName: "ask.history.copy"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            title: detailView.detail.copyTitle
                            onClicked: detailView.detail.copy()
                        }
                    }
                    Text {
                        objectName: "ask.history.date"
                        text: detailView.detail.dateLine
                        textFormat: Text.PlainText
                        font: Tokens.mono(11)
                        color: Tokens.inkMute
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Column {
                    width: parent.width
                    spacing: 8
                    SectionLabel { text: "Question" }
                    TextEdit {
                        objectName: "ask.history.question"
                        width: parent.width
                        text: detailView.detail.question
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: Tokens.display(14, Font.Medium)
                        color: Tokens.ink
                        selectionColor: Tokens.accentSoft
                        selectedTextColor: Tokens.ink
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Column {
                    width: parent.width
                    spacing: 8
                    SectionLabel { text: detailView.detail.answerLabel }
                    Rectangle {
                        id: answerCard
                        objectName: "ask.history.answer"
                        width: parent.width
                        height: answerView.implicitHeight + 40
                        radius: 12
                        color: Tokens.bgRaised
                        border.width: 0.5
                        border.color: Tokens.rule
                        CastShadow { z: -1; target: answerCard; cornerRadius: answerCard.radius; shadow: Tokens.cardShadow }
                        AskMarkdownView {
                            id: answerView
                            x: 20
                            y: 20
                            width: parent.width - 40
                            blocks: detailView.detail.answerBlocks
                            onLinkActivated: url => detailView.detail.openLink(url)
                        }
                    }
                }

                Column {
                    objectName: "ask.history.sources"
                    visible: detailView.detail.sources.length > 0
                    width: parent.width
                    spacing: 8
                    SectionLabel { text: "Sources" }
                    Repeater {
                        model: detailView.detail.sources
                        delegate: LinkRow {
                            required property askLink modelData
                            title: modelData.title
                            host: modelData.host
                            url: modelData.url
                            onActivated: url => detailView.detail.openLink(url)
                        }
                    }
                }

                Column {
                    objectName: "ask.history.opened"
                    visible: detailView.detail.hasOpened
                    width: parent.width
                    spacing: 8
                    SectionLabel { text: "Opened" }
                    LinkRow {
                        visible: parent.visible
                        title: detailView.detail.opened.title
                        host: detailView.detail.opened.host
                        url: detailView.detail.opened.url
                        onActivated: url => detailView.detail.openLink(url)
                    }
                }

                Column {
                    width: parent.width
                    spacing: 12
                    SectionLabel { text: "Details" }
                    Row {
                        width: parent.width
                        spacing: 8
                        DetailCell { width: (parent.width - 16) / 3; label: "Type"; value: detailView.detail.typeValue }
                        DetailCell { width: (parent.width - 16) / 3; label: "Sources"; value: detailView.detail.sourcesValue }
                        DetailCell { width: (parent.width - 16) / 3; label: "Characters"; value: detailView.detail.charactersValue }
                    }
                }

                Item {
                    width: parent.width
                    height: deleteButton.implicitHeight
                    AppButton {
                        id: deleteButton
                        objectName: "ask.history.delete"
                        anchors.right: parent.right
                        title: "Delete Entry"
                        kind: AppButton.Danger
                        onClicked: detailView.deleteEntry()
                    }
                }
            }
        }
    }
}
