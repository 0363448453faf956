#pragma once

#include "Utilities/ContinuousTimer.h"

#include <QPointer>

namespace quorvik {

// A ContinuousTimer that holds its timer descriptor only while armed. The live client's
// waits are armed now and then (the upgrade, the prepare, the ready and final waits, the
// keep-alive) and idle while audio streams: an idle timer's descriptor would be one more
// in every poll of the socket thread, ten times a second.
class LiveWaitTimer final : public ContinuousTimer {
    Q_OBJECT
public:
    explicit LiveWaitTimer(QObject* parent = nullptr);

    void start(std::chrono::milliseconds interval) override;
    void stop() override;
    bool isActive() const override;

private:
    void release();

    QPointer<ContinuousTimer> m_armed;
};

} // namespace quorvik
