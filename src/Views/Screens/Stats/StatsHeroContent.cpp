/*
 * Builds the three forms of the hero and turns its numbers into text. Each factory starts from a
 * default value and sets only the fields of its own kind; the rest keep their defaults, so two
 * heroes of one kind compare equal when their own fields do.
 */
#include "Views/Screens/Stats/StatsHeroContent.h"

#include "Views/Screens/Stats/StatsFigures.h"

#include <algorithm>

namespace quorvik {

StatsHeroContent StatsHeroContent::lifetime(qint64 words, qint64 captures)
{
    StatsHeroContent content;
    content.kind = Kind::lifetime;
    content.words = words;
    content.captures = captures;
    return content;
}

StatsHeroContent StatsHeroContent::trend(QList<double> values, qint64 averagePerDay)
{
    StatsHeroContent content;
    content.kind = Kind::trend;
    content.values = std::move(values);
    content.averagePerDay = averagePerDay;
    return content;
}

StatsHeroContent StatsHeroContent::empty(QString message)
{
    StatsHeroContent content;
    content.kind = Kind::empty;
    content.message = std::move(message);
    return content;
}

QString StatsHeroContent::wordsText() const
{
    return StatsFigures::grouped(words);
}

QString StatsHeroContent::averageText() const
{
    return StatsFigures::grouped(averagePerDay);
}

QString StatsHeroContent::capturesText() const
{
    return QString::number(captures) + QStringLiteral(" captures");
}

qreal StatsHeroContent::fillWidth(qreal barWidth) const
{
    // 2,000 words are a share of 0.02, raised to 0.04; on a 200-wide track that makes 8, which the
    // next line lifts to 10.
    const double fraction = std::clamp(double(words) / lifetimeGoal, minimumFraction, 1.0);
    return std::max(barWidth * fraction, minimumFill);
}

} // namespace quorvik
