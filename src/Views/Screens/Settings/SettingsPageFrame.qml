import QtQuick
import QtQuick.Controls
import Quorvik

// The frame of a settings page: as a full page the header (crumb, title and "changes
// save automatically") above a scrolling column with margins 32, 24 and 36; in the
// settings popover (`compact`) the column alone with margins 22, 14 and 22.
Rectangle {
    id: frame
    property bool compact: false
    property string crumb: ""
    property string title: ""
    property bool showHeader: !compact
    property list<string> headerLines: ["changes save automatically"]
    default property alias content: column.data

    color: Tokens.paper

    MainHeader {
        id: header
        visible: frame.showHeader
        height: visible ? implicitHeight : 0
        crumb: frame.crumb
        title: frame.title
        HMeta { lines: frame.headerLines }
    }

    Flickable {
        id: scroller
        objectName: "settings.scroller"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: column.height + column.y + (frame.compact ? 22 : 36)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: frame.compact ? 22 : 32
            y: frame.compact ? 14 : 24
            width: scroller.width - 2 * x
            spacing: 0
        }
    }
    // What is scrolled away is not read out at places outside the page.
    ViewportAccessibility { flickable: scroller }
}
