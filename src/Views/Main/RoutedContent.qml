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
        if (root && nav.route === NavigationModel.Route.account)
            screen.sourceComponent = accountPage
        else if (root && nav.route === NavigationModel.Route.logs)
            screen.sourceComponent = logsScreen
        else if (WindowServices.hasTransforms && nav.route === NavigationModel.Route.transforms)
            screen.sourceComponent = transformsScreen
        else if (root && nav.route === NavigationModel.Route.stats)
            screen.sourceComponent = statsScreen
        else if (WindowServices.hasVoiceEngineScreen && nav.route === NavigationModel.Route.voiceEngine)
            screen.sourceComponent = voiceEnginePage
        else if (root && nav.route === NavigationModel.Route.history)
            screen.sourceComponent = historyScreen
        else if (root && nav.route === NavigationModel.Route.home)
            screen.sourceComponent = homeScreen
        else if (root && nav.route === NavigationModel.Route.ask)
            screen.sourceComponent = askScreen
        else if (WindowServices.dictionaryAvailable && nav.route === NavigationModel.Route.dictionary)
            screen.sourceComponent = dictionaryScreen
        else if (root && nav.route === NavigationModel.Route.shortcuts)
            screen.sourceComponent = shortcutsPage
        else if (root && nav.route === NavigationModel.Route.microphone)
            screen.sourceComponent = microphonePage
        else if (root && nav.route === NavigationModel.Route.general)
            screen.sourceComponent = generalPage
        else if (root && nav.route === NavigationModel.Route.onboarding)
            screen.sourceComponent = onboardingPage
        else if (root && nav.route === NavigationModel.Route.about)
            screen.sourceComponent = aboutPage
        else
            screen.sourceComponent = placeholder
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
        id: logsScreen
        LogsScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: historyScreen
        HistoryScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: transformsScreen
        TransformsScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: statsScreen
        StatsScreen {
            root: routed.root
        }
    }

    Component {
        id: voiceEnginePage
        VoiceEngineScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: homeScreen
        HomeScreen {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: askScreen
        AskScreen {
            root: routed.root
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

    Component {
        id: shortcutsPage
        ShortcutsSettingsPage {
            root: routed.root
            compact: false
        }
    }

    Component {
        id: microphonePage
        MicrophoneSettingsPage {
            root: routed.root
            compact: false
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: generalPage
        GeneralSettingsPage {
            root: routed.root
            compact: false
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: onboardingPage
        OnboardingSettingsPage {
            root: routed.root
            shown: routed.root.routedInFront
        }
    }

    Component {
        id: aboutPage
        AboutSettingsPage {
            root: routed.root
            compact: false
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
