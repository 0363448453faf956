#pragma once

#include "Views/Theme/Tokens.h"
#include "Views/Window/PipelineStateSource.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The title bar's status pill: the pipeline's state as a label, a dot colour and the
// ring colour that also fills the pill. Follows the state source and the theme.
class RecordingStatusPill : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY changed)
    Q_PROPERTY(QColor ringColor READ ringColor NOTIFY changed)
public:
    using State = PipelineStateSource::State;

    RecordingStatusPill(PipelineStateSource* source, ThemeService* theme, QObject* parent = nullptr);

    static QString label(State state);
    static Tokens::Color dot(State state);
    static Tokens::Color ring(State state);

    State state() const;
    QString label() const { return label(state()); }
    QColor dotColor() const;
    QColor ringColor() const;

signals:
    void changed();

private:
    ThemeService::Mode mode() const;

    QPointer<PipelineStateSource> m_source;
    QPointer<ThemeService> m_theme;
};

} // namespace quorvik
