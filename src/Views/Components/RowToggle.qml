import QtQuick
import Quorvik

// The most common settings row: a label, an optional description and a switch. The
// switch shows `isOn` and reports a click through `toggled` with the new value; the
// owner stores it, and the stored value flows back into `isOn`.
RowItem {
    id: row
    property bool isOn: false
    signal toggled(bool on)

    AppSwitch {
        objectName: "row.switch"
        checked: row.isOn
        accessibleName: row.label
        onToggled: on => row.toggled(on)
    }
}
