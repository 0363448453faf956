import QtQuick
import Quorvik

// A line of the walkthrough that assistive tools read as text.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
