#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// What the Stats hero shows: the lifetime totals with a bar towards 100,000 words, the
// average words per day above the period's trend, or a message instead of a figure.
struct StatsHeroContent {
    Q_GADGET
    QML_VALUE_TYPE(statsHeroContent)
    Q_PROPERTY(bool isLifetime READ isLifetime)
    Q_PROPERTY(bool isTrend READ isTrend)
    Q_PROPERTY(bool isEmpty READ isEmpty)
    Q_PROPERTY(QString wordsText READ wordsText)
    Q_PROPERTY(QString capturesText READ capturesText)
    Q_PROPERTY(QString averageText READ averageText)
    Q_PROPERTY(QList<double> values MEMBER values)
    Q_PROPERTY(QString message MEMBER message)
public:
    enum class Kind { lifetime, trend, empty };

    static constexpr double lifetimeGoal = 100'000;
    static constexpr double minimumFraction = 0.04;
    static constexpr double minimumFill = 10;

    Kind kind = Kind::empty;
    qint64 words = 0; // lifetime
    qint64 captures = 0; // lifetime
    QList<double> values; // trend: one per day, oldest first
    qint64 averagePerDay = 0; // trend, already rounded
    QString message; // empty

    static StatsHeroContent lifetime(qint64 words, qint64 captures);
    static StatsHeroContent trend(QList<double> values, qint64 averagePerDay);
    static StatsHeroContent empty(QString message);

    bool isLifetime() const { return kind == Kind::lifetime; }
    bool isTrend() const { return kind == Kind::trend; }
    bool isEmpty() const { return kind == Kind::empty; }
    // The big figures in the locale's decimal style, and "1234 captures" in plain digits.
    QString wordsText() const;
    QString averageText() const;
    QString capturesText() const;

    // The lifetime bar's fill on a track `barWidth` wide: the words' share of 100,000,
    // at least 4 % and 10 points, at most the whole track.
    Q_INVOKABLE qreal fillWidth(qreal barWidth) const;

    friend bool operator==(const StatsHeroContent&, const StatsHeroContent&) = default;
};

} // namespace quorvik
