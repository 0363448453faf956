/*
 * Keeps the elapsed time as its only state and works out the dot's scale and the keys' poses from
 * it on each read, so one signal covers them all.
 */
#include "Views/Screens/Onboarding/KeycapLogoFrame.h"

#include "Views/Screens/Onboarding/KeycapLogoCurves.h"

namespace quorvik {

void KeycapLogoFrame::setElapsed(double seconds)
{
    // The same time gives the same poses, so bindings are not woken for it.
    if (seconds == m_elapsed)
        return;
    m_elapsed = seconds;
    emit changed();
}

double KeycapLogoFrame::dotScale() const
{
    return KeycapLogoCurves::dotScale(KeycapLogoCurves::phase(m_elapsed));
}

QList<KeycapLogoPose> KeycapLogoFrame::keys() const
{
    // Taken once, so the keys of a frame share one phase.
    const double p = KeycapLogoCurves::phase(m_elapsed);
    QList<KeycapLogoPose> out;
    for (int i = 0; i < static_cast<int>(KeycapLogoCurves::targets.size()); ++i) {
        const KeycapLogoCurves::KeyPose pose = KeycapLogoCurves::key(i, p);
        out.append({ .label = QString::fromLatin1(KeycapLogoCurves::targets.at(static_cast<size_t>(i)).label),
            .opacity = pose.opacity,
            .scale = pose.scale,
            .x = pose.offset.x(),
            .y = pose.offset.y() });
    }
    return out;
}

} // namespace quorvik
