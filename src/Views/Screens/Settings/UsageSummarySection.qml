import QtQuick
import Quorvik

// The one-row usage card: the tier and its allowance on the left, this month's words on
// the right. Display only; the page holding it asks for fresh figures when shown.
Rectangle {
    id: card
    required property UsageSummaryModel summary

    objectName: "settings.account.usage"
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Tokens.paper2
    border.width: 0.5
    border.color: Tokens.rule

    Row {
        id: row
        x: 16
        y: 12
        width: card.width - 32
        spacing: 18

        Rectangle {
            id: tile
            width: 32
            height: 32
            radius: 16
            color: Tokens.accentSoft
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon { anchors.centerIn: parent; name: "sparkles"; size: 14; color: Tokens.accent }
        }
        Column {
            id: left
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - tile.width - divider.width - right.width - 3 * row.spacing
            Text {
                objectName: "settings.account.usage.title"
                width: parent.width
                text: card.summary ? card.summary.summaryTitle : ""
                font: Tokens.display(14, Font.DemiBold)
                color: Tokens.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "settings.account.usage.detail"
                width: parent.width
                text: card.summary ? card.summary.summaryDetail : ""
                font: Tokens.display(11.5)
                color: Tokens.inkMute
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            id: divider
            width: 0.5
            height: 38
            color: Tokens.rule
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: right
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "settings.account.usage.month"
                anchors.right: parent.right
                text: card.summary ? card.summary.monthUsage : ""
                font: Tokens.display(14, Font.DemiBold)
                color: Tokens.ink
            }
            Text {
                objectName: "settings.account.usage.caption"
                anchors.right: parent.right
                text: card.summary ? card.summary.usageCaption : ""
                font: Tokens.display(11.5)
                color: Tokens.inkMute
            }
        }
    }
}
