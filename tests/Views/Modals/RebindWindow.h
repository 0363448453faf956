/*
 * Holds a main window together with the services its modals need, and offers the steps and
 * readings that tests take on it. The constructor builds the services in the order they depend on
 * one another and leaves a callback that lends them to the window. After that, open() must succeed
 * before root(), show() or click() is used, because these reach into the live window. Readings
 * look the item up by name at every call, so they can be polled while modals come and go. Two free
 * functions search an accessibility tree and Qt's list of audio inputs.
 */
#pragma once

// The main window over the real hotkey service, its X grabs and key taps, with the
// transforms and a level monitor: what the rebind and microphone-test window tests
// share.
#include "Assistant/TransformService.h"
#include "Audio/Meters/MicLevelMonitor.h"
#include "Config/SettingsKeys.h"
#include "Hotkeys/HotkeyService.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "Linux/X11/X11KeyEventTap.h"
#include "Views/Modals/RebindModel.h"
#include "Views/Modals/TestMicModel.h"
#include "support/FakeAudioInput.h"
#include "support/MainWindowFixture.h"
#include "support/PipeSource.h"
#include "support/PrivateXServer.h"
#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/WindowTestSteps.h"
#include "support/X11KeyFunctions.h"
#include "support/XTestInput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

#include <numbers>

namespace quorvik::test {

// The window over the real hotkey service (Ask on Ctrl+Alt+A, record on the default
// Super+Shift+Space), the transforms and a level monitor over `audio`.
struct RebindWindow {
    // Declared first and so destroyed last: the services below borrow its defaults.
    MainWindowFixture f;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<TransformService> transforms;
    std::unique_ptr<AudioInput> audio;
    std::unique_ptr<MicLevelMonitor> monitor;
    // One entry per hotkey callback, "record" or "ask", in the order they ran.
    QStringList fired;
    QQuickWindow* w = nullptr;
    XTestInput input;

    explicit RebindWindow(bool dark = false, std::unique_ptr<AudioInput> input = nullptr)
    {
        f.theme->setMode(dark ? ThemeService::Mode::dark : ThemeService::Mode::light);
        hotkeys = std::make_unique<HotkeyService>(*f.defaults, std::make_unique<X11GlobalHotkeys>(),
            std::make_unique<AskHotkeyListener>(std::make_unique<X11KeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<X11KeyEventTap>()));
        hotkeys->setAccessibilityGranted(true);
        // Key code 0 is the A key here, not an empty binding.
        hotkeys->updateAskBinding({ 0, HotkeyBinding::controlMask | HotkeyBinding::optionMask });
        hotkeys->onToggleRecord = [this] { fired << QStringLiteral("record"); };
        hotkeys->onBeginAsk = [this] { fired << QStringLiteral("ask"); };
        hotkeys->registerHotkeys();
        transforms = std::make_unique<TransformService>(*hotkeys, *f.defaults);
        // In this constructor `input` is the parameter, which hides the XTest member of the same
        // name. Passing none gives the fake input.
        audio = input ? std::move(input) : std::make_unique<FakeAudioInput>();
        monitor = std::make_unique<MicLevelMonitor>(*audio, *f.defaults);
        // Lends bare pointers, so the services must outlive the window that receives them. The
        // destructor sees to that.
        f.addServices = [this](Services& s) {
            s.hotkeys = hotkeys.get();
            s.transforms = transforms.get();
            s.micLevel = monitor.get();
            s.keyCode = x11KeyCode;
            s.modifierFlags = x11ModifierFlags;
        };
    }
    ~RebindWindow()
    {
        QuorvikAppDelegate::setHost(nullptr);
        // The window has to go while the services still exist. Left to member order, `f` would be
        // destroyed after them and the window would hold dangling pointers.
        f.host.reset();
    }
    bool open()
    {
        w = f.open();
        if (!w)
            return false;
        w->requestActivate();
        // XTest keys go to whichever window has the focus, so a test may type only after this wait
        // has succeeded.
        return QTest::qWaitFor([&] { return w->isActive(); }, 10000);
    }
    MainWindowRoot& root() const { return *f.root(); }
    template <typename Model> Model* model(const QString& name) const
    {
        QQuickItem* modal = f.item(name);
        // Null when the modal is not there, and also when its model is of another type, so callers
        // can poll this while a modal opens.
        return modal ? qobject_cast<Model*>(modal->property("model").value<QObject*>()) : nullptr;
    }
    RebindModel* rebind() const { return model<RebindModel>(QStringLiteral("modal.rebind")); }
    bool settled() const
    {
        QQuickItem* card = f.item(QStringLiteral("modal.card"));
        QQuickItem* host = f.item(QStringLiteral("modal.host"));
        // The card's scale and opacity are compared with a small tolerance, the host's opacity
        // exactly. A missing item counts as not settled.
        return card && host && card->scale() > 0.999 && card->opacity() > 0.99 && host->opacity() == 1;
    }
    bool show(const RebindTarget& target)
    {
        root().presentModal(ModalKind::rebind(target));
        // Waits for recording as well as for the animation: keys sent earlier could miss the
        // recorder, and clicks could miss a card that is still growing.
        return QTest::qWaitFor([&] { return rebind() && rebind()->isRecording() && settled(); }, 10000);
    }
    QString text(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        // A missing item gives a marker text with its name, so a failed comparison tells which
        // item was absent.
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    QString message() const
    {
        QQuickItem* i = f.item(QStringLiteral("rebind.message"));
        // A hidden message reads as empty, the same as a missing one, whatever text it still
        // holds.
        return i && i->isVisible() ? i->property("text").toString() : QString();
    }
    bool saveEnabled() const
    {
        QQuickItem* save = f.item(QStringLiteral("rebind.save"));
        // Full opacity is required too, so a button that is enabled but still drawn dimmed does
        // not pass.
        return save && save->isEnabled() && save->opacity() == 1;
    }
    bool draftIs(HotkeyBinding b) const { return rebind() && rebind()->draft() == b; }
    // A change of the draft moves the card's rows at the next polish: the click goes
    // where the item is once a frame with the change has been drawn.
    void click(const QString& name)
    {
        // A failed QVERIFY returns from this helper alone. The calling test carries on, with the
        // failure recorded.
        QVERIFY(nextFrameDrawn(w));
        input.click(f.centre(name));
    }
    void keep(const QString& name, bool dark) const
    {
        QVERIFY(keepScreenshot(w->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
    }
};

inline bool names(const QStringList& tree, const QString& name)
{
    // The tab before the name makes the whole name match: "Save" finds "button\tSave" but not
    // "button\tDon't Save".
    return std::any_of(tree.begin(), tree.end(), [&](const QString& line) { return line.endsWith('\t' + name); });
}

inline bool qtSees(const QString& name)
{
    // Compares the device's id, not the description shown to users.
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (QString::fromUtf8(d.id()) == name)
            return true;
    return false;
}

} // namespace quorvik::test
