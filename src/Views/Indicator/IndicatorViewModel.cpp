#include "Views/Indicator/IndicatorViewModel.h"

#include "Backend/BackendFailure.h"
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorLearnedTermsNotice.h"
#include "Indicator/IndicatorPresentation.h"
#include "Shell/QuorvikAppDelegate.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Theme/Tokens.h"

#include <cmath>

namespace quorvik {

namespace {

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor white(double opacity)
{
    return withAlpha(Qt::white, opacity);
}

QColor black(double opacity)
{
    return withAlpha(Qt::black, opacity);
}

ThemeService::Mode mode(bool dark)
{
    return dark ? ThemeService::Mode::dark : ThemeService::Mode::light;
}

const IndicatorState& hiddenState()
{
    static const IndicatorState hidden = IndicatorState::hidden();
    return hidden;
}

} // namespace

IndicatorViewModel::IndicatorViewModel(QObject* parent)
    : QObject(parent)
{
}

IndicatorViewModel::~IndicatorViewModel() = default;

QColor IndicatorViewModel::activePillFill()
{
    static const QColor fill = QColor::fromRgbF(0.045f, 0.05f, 0.065f, 0.96f);
    return fill;
}

QColor IndicatorViewModel::systemGreen(bool dark)
{
    return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor IndicatorViewModel::systemOrange(bool dark)
{
    return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

IndicatorViewModel::PillAppearance IndicatorViewModel::pillAppearance(
    const IndicatorState& state, bool hasPasteTarget, bool dark)
{
    const auto token = [dark](Tokens::Color color, double opacity) {
        return withAlpha(Tokens::resolve(color, mode(dark)), opacity);
    };
    const QColor clear = black(0);
    const QColor fill = activePillFill();
    const IndicatorPresentation::Row& row = IndicatorPresentation::of(state.kind());
    const double width
        = row.widensForPasteTarget ? IndicatorPasteTargetLayout::width(row.pill.width, hasPasteTarget) : row.pill.width;
    const double height = row.pill.height;
    const auto pill = [&](QColor border, QColor shadow, double radius) {
        return PillAppearance { width, height, fill, border, 1, shadow, radius, 1 };
    };
    switch (state.kind()) {
    case Kind::hidden:
    case Kind::idle:
        // The label colour of the appearance in use.
        return { width, height, dark ? white(0.55) : black(0.55), clear, 0, clear, 0, 0 };
    case Kind::recording:
        return pill(white(0.16), black(0.34), 5);
    case Kind::askRecording:
    case Kind::askProcessing:
        return pill(token(Tokens::Color::accent, 0.75), black(0.34), 5);
    case Kind::processing:
        return pill(white(0.16), black(0.25), 6);
    case Kind::done:
        return pill(withAlpha(systemGreen(dark), 0.5), black(0.25), 6);
    case Kind::signInRequired:
        return pill(token(Tokens::Color::accent, 0.45), black(0.25), 6);
    case Kind::usageLimitReached:
    case Kind::cleanupFailed:
        return pill(token(Tokens::Color::warn, 0.5), black(0.25), 6);
    case Kind::result:
    case Kind::askAnswer:
        return { width, height, fill, clear, 0, clear, 0, 0 };
    case Kind::learnedTerms:
    case Kind::actionConfirmation:
        return pill(token(Tokens::Color::ok, 0.42), black(0.25), 6);
    case Kind::notice:
        return pill(token(Tokens::Color::accent, 0.35), black(0.25), 6);
    case Kind::error:
        // The error pill draws its own capsule; only its content shows here.
        return { width, height, fill, clear, 0, clear, 0, 1 };
    }
    return {};
}

QString IndicatorViewModel::stateKey(const IndicatorState& state, bool expanded)
{
    QString key;
    switch (state.kind()) {
    case Kind::result:
        key = state.aiProcessed() ? QStringLiteral("result") : QStringLiteral("result:raw");
        break;
    case Kind::notice:
        key = QStringLiteral("notice:") + state.text();
        break;
    case Kind::actionConfirmation:
        key = QStringLiteral("action:") + state.text();
        break;
    case Kind::error:
        key = QStringLiteral("error:") + state.text();
        break;
    default:
        key = IndicatorState::kindName(state.kind());
        break;
    }
    if (expanded)
        key += QStringLiteral("+expanded");
    return key;
}

QString IndicatorViewModel::statusLabel(Kind kind, const std::optional<QString>& pasteTargetName)
{
    const QString base = kind == Kind::done ? QStringLiteral("Done") : QStringLiteral("Processing");
    if (!pasteTargetName)
        return base;
    if (kind == Kind::done)
        return base + QStringLiteral(", pasted into ") + *pasteTargetName;
    return base + QStringLiteral(", will paste into ") + *pasteTargetName;
}

QString IndicatorViewModel::statusIdentifier(Kind kind)
{
    switch (kind) {
    case Kind::processing:
        return QStringLiteral("recording.indicator.processing");
    case Kind::done:
        return QStringLiteral("recording.indicator.done");
    default:
        return {};
    }
}

QString IndicatorViewModel::recordingLabel(const std::optional<QString>& pasteTargetName)
{
    if (!pasteTargetName)
        return QStringLiteral("Recording");
    return QStringLiteral("Recording, will paste into ") + *pasteTargetName;
}

double IndicatorViewModel::pillOffsetY(bool expanded, double expandedPanelHeight, IndicatorPosition position)
{
    if (!expanded)
        return 0;
    const double d = (expandedPanelHeight - 40) / 2;
    return position == IndicatorPosition::topMiddle ? -d : d;
}

QString IndicatorViewModel::sourceLabel(const AssistantSource& source)
{
    if (!source.title.isEmpty())
        return source.title;
    const QString host = source.url.host();
    return host.isEmpty() ? QStringLiteral("Source") : host;
}

QString IndicatorViewModel::sourceHost(const AssistantSource& source)
{
    return source.url.host();
}

double IndicatorViewModel::sourceSectionHeight(int count)
{
    return 16 + 19 * count + 4 * (count - 1);
}

QList<QRect> IndicatorViewModel::capsuleShape(const QRectF& capsule, double cornerRadius)
{
    QList<QRect> rows;
    if (capsule.isEmpty())
        return rows;
    const double half = std::min(capsule.width(), capsule.height()) / 2;
    const double radius = cornerRadius < 0 ? half : std::min(cornerRadius, half);
    const int top = int(std::floor(capsule.top()));
    const int bottom = int(std::ceil(capsule.bottom()));
    // Whole rows of the straight middle stay one rectangle.
    const double straightTop = capsule.top() + radius;
    const double straightBottom = capsule.bottom() - radius;
    for (int y = top; y < bottom; ++y) {
        // The row's widest extent: at its centre line, clamped into the capsule.
        const double cy = std::clamp(y + 0.5, capsule.top(), capsule.bottom());
        double inset = 0;
        if (cy < straightTop || cy > straightBottom) {
            const double dy = cy < straightTop ? straightTop - cy : cy - straightBottom;
            inset = radius - std::sqrt(std::max(0.0, radius * radius - dy * dy));
        }
        const int left = int(std::floor(capsule.left() + inset));
        const int right = int(std::ceil(capsule.right() - inset));
        if (right <= left)
            continue;
        const QRect row(left, y, right - left, 1);
        if (!rows.isEmpty() && rows.last().left() == row.left() && rows.last().width() == row.width()
            && rows.last().bottom() + 1 == y)
            rows.last().setBottom(y);
        else
            rows.append(row);
    }
    return rows;
}

void IndicatorViewModel::setController(IndicatorController* controller)
{
    if (m_controller == controller)
        return;
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        const auto emitChanged = [this] { emit changed(); };
        m_connections = {
            connect(controller, &IndicatorController::stateChanged, this, emitChanged),
            connect(controller, &IndicatorController::isExpandedChanged, this, emitChanged),
            connect(controller, &IndicatorController::isTransformShortcutVisibleChanged, this, emitChanged),
            connect(controller, &IndicatorController::pasteTargetChanged, this,
                [this] {
                    const auto& target = m_controller->pasteTarget();
                    ++m_iconGeneration;
                    IndicatorImageProvider::setAppIcon(
                        QString::number(m_iconGeneration), target ? target->icon : QImage());
                    emit changed();
                }),
        };
    }
    emit controllerChanged();
    emit changed();
}

QObject* IndicatorViewModel::controllerObject() const
{
    return m_controller.data();
}

void IndicatorViewModel::setControllerObject(QObject* controller)
{
    setController(qobject_cast<IndicatorController*>(controller));
}

void IndicatorViewModel::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit changed();
}

const IndicatorState& IndicatorViewModel::state() const
{
    return m_controller ? m_controller->state() : hiddenState();
}

IndicatorViewModel::PillAppearance IndicatorViewModel::appearance() const
{
    return pillAppearance(state(), hasPasteTarget(), m_dark);
}

std::optional<QString> IndicatorViewModel::pasteTargetName() const
{
    if (!m_controller || !m_controller->pasteTarget())
        return std::nullopt;
    return m_controller->pasteTarget()->name;
}

bool IndicatorViewModel::isExpanded() const
{
    return m_controller && m_controller->isExpanded();
}

qreal IndicatorViewModel::outerWidth() const
{
    if (!m_controller)
        return IndicatorController::hiddenSize.width();
    return m_controller->panelSize(state(), isExpanded()).width();
}

qreal IndicatorViewModel::outerHeight() const
{
    if (!m_controller)
        return IndicatorController::hiddenSize.height();
    return m_controller->panelSize(state(), isExpanded()).height();
}

qreal IndicatorViewModel::pillOffsetY() const
{
    if (!m_controller)
        return 0;
    return pillOffsetY(isExpanded(), m_controller->panelSize(state(), true).height(), m_controller->position());
}

bool IndicatorViewModel::clusterAnchoredTop() const
{
    return m_controller && m_controller->position() == IndicatorPosition::topMiddle;
}

bool IndicatorViewModel::hasPasteTarget() const
{
    return m_controller && m_controller->pasteTarget().has_value();
}

QString IndicatorViewModel::pasteTargetID() const
{
    return hasPasteTarget() ? m_controller->pasteTarget()->appID : QString();
}

QString IndicatorViewModel::pasteTargetIcon() const
{
    if (!hasPasteTarget())
        return {};
    return QStringLiteral("image://indicator/app/") + QString::number(m_iconGeneration);
}

QString IndicatorViewModel::statusLabel() const
{
    return statusLabel(state().kind(), pasteTargetName());
}

QString IndicatorViewModel::recordingLabel() const
{
    return recordingLabel(pasteTargetName());
}

QString IndicatorViewModel::usageLimitMessage()
{
    return BackendFailure::usageLimitReached().description();
}

void IndicatorViewModel::signIn()
{
    if (m_controller)
        m_controller->show(IndicatorState::idle());
    QuorvikAppDelegate::openSignIn();
}

QList<IndicatorAskSource> IndicatorViewModel::sources() const
{
    QList<IndicatorAskSource> out;
    const auto& all = state().sources();
    for (qsizetype i = 0; i < std::min<qsizetype>(2, all.size()); ++i)
        out.append({ .label = sourceLabel(all[i]), .host = sourceHost(all[i]), .title = all[i].title });
    return out;
}

QString IndicatorViewModel::learnedTermsMessage() const
{
    return IndicatorLearnedTermsNotice::message(state().terms());
}

void IndicatorViewModel::reportDrawnRect(const QRectF& rect, bool capsule, double cornerRadius)
{
    QList<QRect> shape = capsule ? capsuleShape(rect, cornerRadius) : QList<QRect> { rect.toAlignedRect() };
    shape.removeIf([](const QRect& r) { return r.isEmpty(); });
    if (shape == m_drawnShape)
        return;
    m_drawnShape = shape;
    emit drawnShapeChanged(m_drawnShape);
}

} // namespace quorvik
