#include "Views/Screens/Onboarding/KeycapLogoFrame.h"

#include "Views/Screens/Onboarding/KeycapLogoCurves.h"

#include <QVariantMap>

namespace quorvik {

void KeycapLogoFrame::setElapsed(double seconds)
{
    if (seconds == m_elapsed)
        return;
    m_elapsed = seconds;
    emit changed();
}

double KeycapLogoFrame::dotScale() const
{
    return KeycapLogoCurves::dotScale(KeycapLogoCurves::phase(m_elapsed));
}

QVariantList KeycapLogoFrame::keys() const
{
    const double p = KeycapLogoCurves::phase(m_elapsed);
    QVariantList out;
    for (int i = 0; i < static_cast<int>(KeycapLogoCurves::targets.size()); ++i) {
        const KeycapLogoCurves::KeyPose pose = KeycapLogoCurves::key(i, p);
        out.append(QVariantMap { { QStringLiteral("label"),
                                     QString::fromLatin1(KeycapLogoCurves::targets.at(static_cast<size_t>(i)).label) },
            { QStringLiteral("opacity"), pose.opacity }, { QStringLiteral("scale"), pose.scale },
            { QStringLiteral("x"), pose.offset.x() }, { QStringLiteral("y"), pose.offset.y() } });
    }
    return out;
}

} // namespace quorvik
