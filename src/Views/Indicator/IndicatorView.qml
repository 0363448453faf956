import QtQuick
import Quorvik

// The root of the floating indicator: exactly the panel's size, it draws the state's
// pill with its content, the idle bar's invisible target, and the control cluster
// while the pointer has expanded the idle pill. Everything it shows comes from the
// view model; state changes move with one spring (response 0.32 s, damping 0.78).
Item {
    id: root
    required property IndicatorController controller
    readonly property alias viewModel: vm
    objectName: "indicatorView"

    IndicatorViewModel {
        id: vm
        controller: root.controller
        dark: Tokens.dark
    }

    // The pill, its content and the idle bar target; hidden while expanded or while a
    // result card shows.
    Item {
        id: pillLayer
        width: root.width
        height: root.height
        y: offsetY
        property real offsetY: vm.pillOffsetY
        Behavior on offsetY { StateSpring { epsilon: 0.1 } }
        opacity: vm.isExpanded || vm.isResult ? 0 : 1
        Behavior on opacity { StateSpring {} }

        IndicatorCapsule {
            id: pill
            objectName: "pill"
            anchors.centerIn: parent
            width: pillWidth
            height: pillHeight
            property real pillWidth: vm.pillWidth
            property real pillHeight: vm.pillHeight
            Behavior on pillWidth { StateSpring { epsilon: 0.1 } }
            Behavior on pillHeight { StateSpring { epsilon: 0.1 } }
            fill: vm.pillFill
            borderColor: vm.borderColor
            borderWidth: vm.borderWidth
            shadowColor: vm.shadowColor
            shadowRadius: vm.shadowRadius
            shadowWidth: vm.pillWidth
            shadowHeight: vm.pillHeight
            Behavior on fill { ColorAnimation { duration: 320; easing.type: Easing.OutCubic } }
            Behavior on borderColor { ColorAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }

        Loader {
            id: content
            objectName: "content"
            anchors.centerIn: parent
            property real amount: vm.contentOpacity
            Behavior on amount { StateSpring {} }
            opacity: amount
            scale: amount
            sourceComponent: {
                switch (vm.kind) {
                case IndicatorState.Kind.recording: return recordingContent
                case IndicatorState.Kind.askRecording: return askRecordingContent
                case IndicatorState.Kind.askProcessing: return askProcessingContent
                case IndicatorState.Kind.cleanupFailed: return cleanupContent
                case IndicatorState.Kind.learnedTerms: return learnedTermsContent
                case IndicatorState.Kind.processing: return processingContent
                case IndicatorState.Kind.done: return doneContent
                case IndicatorState.Kind.signInRequired: return signInContent
                case IndicatorState.Kind.usageLimitReached: return usageLimitContent
                case IndicatorState.Kind.notice: return noticeContent
                case IndicatorState.Kind.actionConfirmation: return confirmationContent
                case IndicatorState.Kind.error: return errorContent
                default: return null
                }
            }
        }

        Item {
            id: barTarget
            objectName: "recording.indicator.idle"
            visible: vm.showsIdleBarTarget
            anchors.centerIn: parent
            width: vm.idleBarTargetWidth
            height: vm.idleBarTargetHeight
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Open recording controls")
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(1, 1, 1, 0.01)
            }
            HitRegionReporter {
                anchors.fill: parent
                region: IndicatorGeometry.region("bar")
                target: root.controller
            }
        }
    }

    Loader {
        id: clusterLoader
        anchors.centerIn: parent
        active: vm.isExpanded
        sourceComponent: IndicatorControlCluster {
            objectName: "cluster"
            controller: root.controller
            recordShortcut: root.controller.recordBindingText
            showsTransformShortcut: root.controller.isTransformShortcutVisible
            hoveredRegion: root.controller.hoveredRegion
            transformOrigin: vm.clusterAnchoredTop ? Item.Top : Item.Bottom
            opacity: 0
            scale: 0.86
            Component.onCompleted: {
                opacity = 1
                scale = 1
            }
            Behavior on opacity { StateSpring {} }
            Behavior on scale { StateSpring {} }
        }
    }

    // The result cards, over everything; each comes in fading and growing from 0.94.
    Loader {
        id: cardLoader
        objectName: "card"
        anchors.centerIn: parent
        sourceComponent: vm.kind === IndicatorState.Kind.result ? resultCard : (vm.kind === IndicatorState.Kind.askAnswer ? askCard : null)
    }

    // What is drawn, for a window shape without transparency: the card, the cluster,
    // the error pill's own capsule, or the pill. The bar's target is not drawn: it
    // takes the pointer through the panel's input shape.
    readonly property rect drawnRect: {
        const card = cardLoader.item
        if (card)
            return Qt.rect((width - card.width) / 2, (height - card.height) / 2, card.width, card.height)
        const cluster = clusterLoader.item
        if (cluster)
            return Qt.rect((width - cluster.width) / 2, (height - 30) / 2, cluster.width, 30)
        const item = content.item
        if (vm.kind === IndicatorState.Kind.error && item)
            return Qt.rect((width - item.width) / 2, (height - item.height) / 2 + pillLayer.y, item.width, item.height)
        return Qt.rect((width - pill.width) / 2, (height - pill.height) / 2 + pillLayer.y, pill.width, pill.height)
    }
    readonly property real drawnRadius: cardLoader.item ? (vm.kind === IndicatorState.Kind.result ? 16 : 17) : -1
    onDrawnRectChanged: vm.reportDrawnRect(drawnRect, true, drawnRadius)
    onDrawnRadiusChanged: vm.reportDrawnRect(drawnRect, true, drawnRadius)
    Component.onCompleted: vm.reportDrawnRect(drawnRect, true, drawnRadius)

    Component {
        id: recordingContent
        IndicatorRecordingControls {
            waveformStyle: root.controller.waveformStyle
            levels: root.controller.levelHistory
            pasteTargetIcon: vm.pasteTargetIcon
            label: vm.recordingLabel
        }
    }
    Component {
        id: processingContent
        IndicatorStatusGlyphRow {
            objectName: vm.statusIdentifier
            pasteTargetIcon: vm.pasteTargetIcon
            label: vm.statusLabel
            glyph: Component { IndicatorProcessingSpinner {} }
        }
    }
    Component {
        id: doneContent
        IndicatorStatusGlyphRow {
            objectName: vm.statusIdentifier
            pasteTargetIcon: vm.pasteTargetIcon
            label: vm.statusLabel
            glyph: Component {
                SymbolIcon {
                    name: "checkmark.circle.fill"
                    size: 16
                    color: vm.green
                }
            }
        }
    }
    Component {
        id: signInContent
        IndicatorSignInPrompt {
            width: root.width
            onSignInClicked: vm.signIn()
        }
    }
    Component {
        id: usageLimitContent
        IndicatorSignInPrompt {
            width: root.width
            showsButton: false
            symbol: "exclamationmark.triangle.fill"
            symbolColor: Tokens.warn
            subtitle: vm.usageLimitMessage
        }
    }
    Component {
        id: noticeContent
        IndicatorStatusPill {
            message: vm.text
            symbol: "mic.slash.fill"
            symbolColor: Qt.rgba(1, 1, 1, 0.55)
            maxWidth: root.width
        }
    }
    Component {
        id: confirmationContent
        IndicatorStatusPill {
            message: vm.text
            symbol: "checkmark.circle.fill"
            symbolColor: Tokens.ok
            maxWidth: root.width
        }
    }
    Component {
        id: errorContent
        IndicatorStatusPill {
            message: vm.text
            symbol: "exclamationmark.triangle.fill"
            symbolColor: vm.orange
            verticalPadding: 9
            ownChrome: true
            chromeFill: vm.activePillFill
            maxWidth: root.width
        }
    }
    Component {
        id: askRecordingContent
        IndicatorAskRecordingControls {
            controller: root.controller
            levels: root.controller.levelHistory
            hoveredRegion: root.controller.hoveredRegion
        }
    }
    Component {
        id: askProcessingContent
        IndicatorAskProcessingControls {}
    }
    Component {
        id: cleanupContent
        IndicatorCleanupFailedPrompt {
            controller: root.controller
            hoveredRegion: root.controller.hoveredRegion
        }
    }
    Component {
        id: learnedTermsContent
        IndicatorLearnedTermsNotice {
            controller: root.controller
            message: vm.learnedTermsMessage
            single: vm.hasSingleLearnedTerm
            term: vm.singleLearnedTerm
            hoveredRegion: root.controller.hoveredRegion
        }
    }
    Component {
        id: resultCard
        IndicatorResultPanel {
            controller: root.controller
            opacity: 0
            scale: 0.94
            Component.onCompleted: {
                opacity = 1
                scale = 1
            }
            text: vm.text
            aiProcessed: vm.aiProcessed
            didCopy: root.controller.didCopy
            hoveredRegion: root.controller.hoveredRegion
            Behavior on opacity { StateSpring {} }
            Behavior on scale { StateSpring {} }
        }
    }
    Component {
        id: askCard
        IndicatorAskResultPanel {
            controller: root.controller
            opacity: 0
            scale: 0.94
            Component.onCompleted: {
                opacity = 1
                scale = 1
            }
            text: vm.text
            sources: vm.sources
            didCopy: root.controller.didCopy
            hoveredRegion: root.controller.hoveredRegion
            Behavior on opacity { StateSpring {} }
            Behavior on scale { StateSpring {} }
        }
    }
}
