#pragma once

#include "Views/Components/LogLevel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// What a level pill shows for a level's raw value: its label and its two colours,
// following `tokens` when the theme flips. A string that names no level shows its own
// text in the info colours.
class LevelPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(quorvik::Tokens* tokens READ tokens WRITE setTokens NOTIFY changed)
    Q_PROPERTY(bool valid READ isValid NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
public:
    explicit LevelPillModel(QObject* parent = nullptr);

    QString level() const { return m_level; }
    void setLevel(const QString& level);
    Tokens* tokens() const { return m_tokens; }
    void setTokens(Tokens* tokens);

    bool isValid() const { return LogLevels::fromRawValue(m_level).has_value(); }
    QString label() const;
    QColor foreground() const;
    QColor background() const;

signals:
    void changed();

private:
    LogLevel effective() const { return LogLevels::fromRawValue(m_level).value_or(LogLevel::info); }

    QString m_level;
    QPointer<Tokens> m_tokens;
    QMetaObject::Connection m_tokensChanged;
};

} // namespace quorvik
