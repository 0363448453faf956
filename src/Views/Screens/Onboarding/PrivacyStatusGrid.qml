import QtQuick
import Quorvik

// The privacy step's five facts, each with its dot; the first two follow the
// permissions live.
Column {
    id: grid
    required property OnboardingModel onboarding
    property bool active: true

    objectName: "onboarding.privacyGrid"
    spacing: 14

    Repeater {
        model: grid.onboarding.privacyRows
        delegate: Row {
            id: row
            required property onboardingPrivacyRow modelData
            required property int index
            spacing: 18
            Item {
                width: 12
                height: title.height
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.modelData.on ? "circle.fill" : "circle"
                    size: 9
                    weight: Font.DemiBold
                    color: row.modelData.on ? Tokens.ok : Tokens.inkFaint
                }
            }
            OnboardingText {
                id: title
                objectName: "onboarding.privacyRow." + row.index
                text: row.modelData.title
                Accessible.name: text + (row.modelData.on ? ", on" : ", off")
                font: Tokens.mono(12)
                color: row.modelData.on ? Tokens.ink : Tokens.inkFaint
            }
        }
    }
}
