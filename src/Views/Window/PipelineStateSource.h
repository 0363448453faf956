#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The recording pipeline's coarse state as the main window reads it. The program sets
// it from the pipeline; until the pipeline is wired in it stays idle. Views only read it.
class PipelineStateSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
public:
    enum class State { idle, recording, processing };
    Q_ENUM(State)

    explicit PipelineStateSource(QObject* parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);

signals:
    void stateChanged();

private:
    State m_state = State::idle;
};

} // namespace quorvik
