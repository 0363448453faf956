import QtQuick
import Quorvik

// The screen of the current route. A route change builds the new screen afresh, so
// nothing of the old one's state survives; while the route stays, the screen stays,
// whatever opens or closes over it.
Item {
    id: routed
    required property NavigationModel nav
    // The window's root, which builds the screens that have models; null: placeholders.
    property MainWindowRoot root: null
    property string shownRoute: ""

    objectName: "routed"
    clip: true

    function show() {
        if (nav.routeName === shownRoute && screen.item)
            return
        screen.sourceComponent = undefined
        shownRoute = nav.routeName
        screen.sourceComponent = !root ? placeholder
            : nav.route === NavigationModel.Route.account ? accountPage
            : nav.route === NavigationModel.Route.dictionary && root.dictionaryAvailable ? dictionaryScreen
            : placeholder
    }

    Connections {
        target: routed.nav
        function onRouteChanged() { routed.show() }
    }
    Component.onCompleted: show()

    Loader {
        id: screen
        objectName: "routed.screen"
        anchors.fill: parent
    }

    Component {
        id: accountPage
        AccountSettingsPage {
            root: routed.root
            compact: false
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: dictionaryScreen
        DictionaryScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    // Stands in for every screen until the screens themselves are built.
    Component {
        id: placeholder
        PlaceholderScreen {
            route: routed.shownRoute
            title: routed.nav.labelOf(routed.shownRoute)
        }
    }
}
