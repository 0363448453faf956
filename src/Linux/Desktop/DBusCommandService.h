#pragma once

#include "Shell/InstanceCommand.h"

#include <QDBusContext>
#include <QObject>

#include <functional>

namespace quorvik {

// The running program's commands on the session bus: `com.quorvik.Quorvik` at
// /com/quorvik/Quorvik, one method a command (ToggleRecording, StartRecording,
// StopRecording, Cancel, Ask, Show), for a desktop's own shortcut or a script. As the
// instance socket does, it answers only callers of the same user; a call from anyone
// else gets an access error.
class DBusCommandService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quorvik.Quorvik")
public:
    static constexpr const char* serviceName = "com.quorvik.Quorvik";
    static constexpr const char* objectPath = "/com/quorvik/Quorvik";

    // `run` is called on the main thread with each accepted command.
    explicit DBusCommandService(std::function<void(InstanceCommand)> run, QObject* parent = nullptr);
    ~DBusCommandService() override;

    // Takes the name and puts the object on the bus; false (logged) when the bus or
    // the name is not to be had.
    bool registerOnSessionBus();

public slots:
    Q_SCRIPTABLE void ToggleRecording();
    Q_SCRIPTABLE void StartRecording();
    Q_SCRIPTABLE void StopRecording();
    Q_SCRIPTABLE void Cancel();
    Q_SCRIPTABLE void Ask();
    Q_SCRIPTABLE void Show();

private:
    void accept(InstanceCommand command);

    std::function<void(InstanceCommand)> m_run;
    bool m_registered = false;
};

} // namespace quorvik
