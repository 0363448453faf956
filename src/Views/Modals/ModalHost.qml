import QtQuick
import Quorvik

// The window's modal layer: the modal of the root's active kind, built anew for each
// request (a new one replaces the shown one), fading in and out over 0.15 s. While it
// fades out the old modal takes no input and lends no command.
Item {
    id: host
    required property MainWindowRoot root
    property string shownID: ""

    objectName: "modal.host"
    visible: opacity > 0
    opacity: root.modalShown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    onOpacityChanged: if (opacity === 0 && !root.modalShown) host.clear()

    function clear() {
        modal.sourceComponent = undefined
        shownID = ""
    }
    function sync() {
        if (!root.modalShown && opacity === 0)
            clear()
        if (!root.modalShown || root.modals.activeModalID === shownID)
            return
        modal.sourceComponent = undefined
        shownID = root.modals.activeModalID
        switch (root.modals.shown) {
        case ModalPresenter.Shown.vocabularyTerm: modal.sourceComponent = vocabularyTerm; break
        case ModalPresenter.Shown.rebind: modal.sourceComponent = rebind; break
        case ModalPresenter.Shown.testMic: modal.sourceComponent = testMic; break
        }
    }
    Connections {
        target: host.root
        function onActiveModalChanged() { host.sync() }
    }
    Component.onCompleted: sync()

    Loader {
        id: modal
        objectName: "modal.loader"
        anchors.fill: parent
        enabled: host.root.modalShown
    }

    Component {
        id: vocabularyTerm
        EditVocabularyTermModal {
            id: editor
            model: host.root.modals.makeVocabularyTermEditor(editor)
            Binding {
                target: editor.model
                property: "active"
                value: editor.enabled
            }
        }
    }

    Component {
        id: rebind
        RebindModal {
            id: rebindModal
            model: host.root.modals.makeRebindEditor(rebindModal)
            Binding {
                target: rebindModal.model
                property: "recording"
                value: rebindModal.enabled
            }
            Binding {
                target: rebindModal.model
                property: "active"
                value: rebindModal.enabled
            }
        }
    }
    Component {
        id: testMic
        TestMicModal {
            id: testMicModal
            model: host.root.modals.makeTestMic(testMicModal)
            Binding {
                target: testMicModal.model
                property: "active"
                value: testMicModal.enabled
            }
        }
    }
}
