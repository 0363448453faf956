import QtQuick
import QtQuick.Controls
import Quorvik

// The Stats route: the header, the period picker, the hero, the three figures, the
// activity heatmap, the time-of-day and pace charts side by side, and where the user
// dictates. Built afresh on each visit (all time selected); it asks for fresh usage
// once when it shows, and that request ends when the screen goes.
Rectangle {
    id: stats
    // The window's root builds the model; a bench or a sheet may hand one instead.
    property MainWindowRoot root: null
    property StatsScreenModel model: StatsScreenModel {}

    objectName: "screen.stats"
    color: Tokens.paper

    Component.onCompleted: if (model) model.appear()

    component KpiCell: Item {
        id: cell
        property string label
        property string value
        property string name
        implicitHeight: cellColumn.implicitHeight + 40
        Column {
            id: cellColumn
            x: 20
            y: 20
            width: cell.width - 40
            spacing: 10
            Text {
                width: parent.width
                text: cell.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Tokens.mono(10.5, Font.Medium).family
                font.pixelSize: Tokens.pixelSize(10.5)
                font.weight: Font.Medium
                font.letterSpacing: 0.4
                font.capitalization: Font.AllUppercase
                color: Tokens.inkMute
                Accessible.role: Accessible.StaticText
                Accessible.name: cell.label
            }
            Text {
                objectName: cell.name
                width: parent.width
                text: cell.value
                textFormat: Text.PlainText
                font.family: Tokens.display(26, Font.DemiBold).family
                font.pixelSize: Tokens.pixelSize(26)
                font.weight: Font.DemiBold
                font.letterSpacing: Tokens.displayTracking(26)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(Tokens.pixelSize(26) * 0.6)
                maximumLineCount: 1
                color: Tokens.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            x: cell.width - width
            y: 12
            width: 0.5
            height: Math.max(0, cell.height - 24)
            color: Tokens.rule
        }
    }

    component WindowCaption: Text {
        text: stats.model ? stats.model.windowCaption : ""
        textFormat: Text.PlainText
        font: Tokens.mono(9.5)
        color: Tokens.inkFaint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MainHeader {
        id: header
        crumb: stats.model ? stats.model.crumb : ""
        title: stats.model ? stats.model.title : ""
        HMeta {
            objectName: "stats.meta"
            lines: stats.model ? stats.model.metaLines : []
        }
    }

    ScrollView {
        id: scroll
        objectName: "stats.scroll"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Column {
            x: 32
            width: scroll.availableWidth - 64
            spacing: 24
            topPadding: 22
            bottomPadding: 36
            visible: stats.model !== null

            PillSegmented {
                objectName: "stats.periods"
                options: stats.model ? stats.model.periodOptions : []
                selection: stats.model ? stats.model.period : -1
                radius: 10
                horizontalPadding: 14
                verticalPadding: 6
                onPicked: value => stats.model.selectPeriod(value)
            }

            StatsHeroPanel {
                title: stats.model ? stats.model.heroTitle : ""
                subLine: stats.model ? stats.model.heroSubLine : ""
                content: stats.model.hero
            }

            Item {
                objectName: "stats.kpis"
                width: parent.width
                height: kpiRow.implicitHeight
                CastShadow {
                    target: kpiFace
                    cornerRadius: kpiFace.radius
                    shadow: Tokens.cardShadow
                }
                Rectangle {
                    id: kpiFace
                    anchors.fill: parent
                    radius: 16
                    color: Tokens.bgRaised
                }
                Row {
                    id: kpiRow
                    width: parent.width
                    spacing: 8
                    readonly property real cellWidth: Math.max(10, (width - 2 * spacing) / 3)
                    KpiCell { width: kpiRow.cellWidth; name: "stats.kpi.totalWords"; label: "Total words"; value: stats.model.totalWords }
                    KpiCell { width: kpiRow.cellWidth; name: "stats.kpi.captures"; label: "Captures"; value: stats.model.captures }
                    KpiCell { width: kpiRow.cellWidth; name: "stats.kpi.time"; label: "Time"; value: stats.model.time }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: "transparent"
                    border.width: 0.5
                    border.color: Tokens.rule
                }
            }

            ActivityHeatmapCard {
                model: stats.model.heatmap
            }

            Row {
                width: parent.width
                spacing: 22
                readonly property real cardWidth: (width - spacing) / 2
                StatsCard {
                    objectName: "stats.card.timeOfDay"
                    width: parent.cardWidth
                    title: "Time of day"
                    accessory: WindowCaption {}
                    TimeOfDayChart { chart: stats.model.timeOfDay }
                }
                StatsCard {
                    objectName: "stats.card.pace"
                    width: parent.cardWidth
                    title: "WPM over time"
                    WPMChart { chart: stats.model.pace }
                }
            }

            StatsCard {
                objectName: "stats.card.apps"
                title: "Where you dictate"
                accessory: WindowCaption {}
                AppDistributionChart { chart: stats.model.apps }
            }
        }
    }
}
