#pragma once

#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPresentation.h"
#include "Indicator/IndicatorState.h"
#include "Views/Indicator/IndicatorAskSource.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// What the indicator's root view shows for the controller's state: the pill's size and
// look, the state key its spring follows, the expanded offsets, the spoken labels and
// identifiers, and the drawn shape the panel clips to. The QML draws what it says and
// holds no rule of its own. Main thread only.
class IndicatorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY controllerChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(quorvik::IndicatorState::Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString stateKey READ stateKey NOTIFY changed)
    Q_PROPERTY(qreal pillWidth READ pillWidth NOTIFY changed)
    Q_PROPERTY(qreal pillHeight READ pillHeight NOTIFY changed)
    Q_PROPERTY(QColor pillFill READ pillFill NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY changed)
    Q_PROPERTY(qreal shadowRadius READ shadowRadius NOTIFY changed)
    Q_PROPERTY(qreal contentOpacity READ contentOpacity NOTIFY changed)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(bool isResult READ isResult NOTIFY changed)
    Q_PROPERTY(bool showsIdleBarTarget READ showsIdleBarTarget NOTIFY changed)
    Q_PROPERTY(int idleBarTargetWidth READ idleBarTargetWidth CONSTANT)
    Q_PROPERTY(int idleBarTargetHeight READ idleBarTargetHeight CONSTANT)
    Q_PROPERTY(qreal outerWidth READ outerWidth NOTIFY changed)
    Q_PROPERTY(qreal outerHeight READ outerHeight NOTIFY changed)
    Q_PROPERTY(qreal pillOffsetY READ pillOffsetY NOTIFY changed)
    Q_PROPERTY(bool clusterAnchoredTop READ clusterAnchoredTop NOTIFY changed)
    Q_PROPERTY(bool hasPasteTarget READ hasPasteTarget NOTIFY changed)
    Q_PROPERTY(QString pasteTargetID READ pasteTargetID NOTIFY changed)
    Q_PROPERTY(QString pasteTargetIcon READ pasteTargetIcon NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusIdentifier READ statusIdentifier NOTIFY changed)
    Q_PROPERTY(QString recordingLabel READ recordingLabel NOTIFY changed)
    Q_PROPERTY(QString usageLimitMessage READ usageLimitMessage CONSTANT)
    Q_PROPERTY(QColor activePillFill READ activePillFill CONSTANT)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QList<quorvik::IndicatorAskSource> sources READ sources NOTIFY changed)
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY changed)
    Q_PROPERTY(bool aiProcessed READ aiProcessed NOTIFY changed)
    Q_PROPERTY(QString learnedTermsMessage READ learnedTermsMessage NOTIFY changed)
    Q_PROPERTY(QString singleLearnedTerm READ singleLearnedTerm NOTIFY changed)
    Q_PROPERTY(bool hasSingleLearnedTerm READ hasSingleLearnedTerm NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
public:
    using Kind = IndicatorState::Kind;

    struct PillAppearance {
        double width = 0;
        double height = 0;
        QColor fill;
        QColor border;
        double borderWidth = 0;
        QColor shadow;
        double shadowRadius = 0;
        double contentOpacity = 0;
        bool operator==(const PillAppearance&) const = default;
    };

    explicit IndicatorViewModel(QObject* parent = nullptr);
    ~IndicatorViewModel() override;

    // The pure rules the properties follow.
    static QColor activePillFill();
    static QColor systemGreen(bool dark);
    static QColor systemOrange(bool dark);
    static PillAppearance pillAppearance(const IndicatorState& state, bool hasPasteTarget, bool dark);
    static QString stateKey(const IndicatorState& state, bool expanded);
    // The processing and done rows' spoken label: the base, then where the text goes.
    static QString statusLabel(Kind kind, const std::optional<QString>& pasteTargetName);
    static QString statusIdentifier(Kind kind);
    static QString recordingLabel(const std::optional<QString>& pasteTargetName);
    // How far the pill moves toward the screen edge while expanded.
    static double pillOffsetY(bool expanded, double expandedPanelHeight, IndicatorPosition position);
    // An Ask source's row: its title, else its URL's host, else "Source"; and the host.
    static QString sourceLabel(const AssistantSource& source);
    static QString sourceHost(const AssistantSource& source);
    // The Ask card's sources section for n shown rows: a label, then rows and gaps.
    static double sourceSectionHeight(int count);
    // A rounded rectangle (a capsule when `radius` is half the smaller side, or less
    // than 0) as the rows of whole pixels it covers (at least the rectangle's middle
    // band), for a window shape that has no anti-aliasing.
    static QList<QRect> capsuleShape(const QRectF& capsule, double radius = -1);

    IndicatorController* controller() const { return m_controller; }
    void setController(IndicatorController* controller);
    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    IndicatorState::Kind kind() const { return state().kind(); }
    QString text() const { return state().text(); }
    QString stateKey() const { return stateKey(state(), isExpanded()); }
    qreal pillWidth() const { return appearance().width; }
    qreal pillHeight() const { return appearance().height; }
    QColor pillFill() const { return appearance().fill; }
    QColor borderColor() const { return appearance().border; }
    qreal borderWidth() const { return appearance().borderWidth; }
    QColor shadowColor() const { return appearance().shadow; }
    qreal shadowRadius() const { return appearance().shadowRadius; }
    qreal contentOpacity() const { return appearance().contentOpacity; }
    bool isExpanded() const;
    bool isResult() const { return state().isResultCard(); }
    bool showsIdleBarTarget() const { return state().isIdle() && !isExpanded(); }
    static int idleBarTargetWidth() { return IndicatorPresentation::idleBarTarget.width; }
    static int idleBarTargetHeight() { return IndicatorPresentation::idleBarTarget.height; }
    qreal outerWidth() const;
    qreal outerHeight() const;
    qreal pillOffsetY() const;
    bool clusterAnchoredTop() const;
    bool hasPasteTarget() const;
    QString pasteTargetID() const;
    // An image URL for the icon, new for each target.
    QString pasteTargetIcon() const;
    QString statusLabel() const;
    QString statusIdentifier() const { return statusIdentifier(state().kind()); }
    QString recordingLabel() const;
    static QString usageLimitMessage();
    QColor green() const { return systemGreen(m_dark); }
    QList<IndicatorAskSource> sources() const;
    int sourceCount() const { return int(state().sources().size()); }
    bool aiProcessed() const { return state().aiProcessed(); }
    QString learnedTermsMessage() const;
    bool hasSingleLearnedTerm() const { return state().terms().size() == 1; }
    QString singleLearnedTerm() const { return hasSingleLearnedTerm() ? state().terms().first().term : QString(); }
    QColor orange() const { return systemOrange(m_dark); }

    // The Sign In button: the indicator goes back to idle, then the main window opens
    // at its sign-in page.
    Q_INVOKABLE void signIn();
    // The rectangle the view draws in (a capsule, or a card with corners of its own),
    // in the panel's coordinates; the panel clips its visible shape to it. Invisible
    // targets (the idle bar's) are not drawn: the pointer reaches them through the
    // panel's input shape alone.
    Q_INVOKABLE void reportDrawnRect(const QRectF& rect, bool capsule, double cornerRadius = -1);
    QList<QRect> drawnShape() const { return m_drawnShape; }

signals:
    void controllerChanged();
    void changed();
    void drawnShapeChanged(const QList<QRect>& shape);

private:
    const IndicatorState& state() const;
    PillAppearance appearance() const;
    std::optional<QString> pasteTargetName() const;

    QPointer<IndicatorController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    bool m_dark = false;
    QList<QRect> m_drawnShape;
    int m_iconGeneration = 0;
};

} // namespace quorvik
