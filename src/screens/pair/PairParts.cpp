#include "PairParts.h"

#include "PairRules.h"

#include "kit/Gradients.h"

#include <QPainter>
#include <QVBoxLayout>

QWidget* makeIntro(const QString& title, const QString& detail, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pair_metrics::introSpacing);
    QLabel* heading =
        makeText(title, ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded),
                 SystemColor::primary, block, Qt::AlignCenter, true);
    heading->setObjectName(QStringLiteral("introTitle"));
    layout->addWidget(heading);
    QLabel* line = makeText(detail, ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary, block,
                            Qt::AlignCenter, true);
    line->setObjectName(QStringLiteral("introDetail"));
    layout->addWidget(line);
    return block;
}

// Avatars.

AvatarBadge::AvatarBadge(const QString& name, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), m_initial(avatarInitial(name)), m_color(color)
{
    followLook(this, [this] { update(); });
    setFixedSize(pair_metrics::avatarSide, pair_metrics::avatarSide);
}

void AvatarBadge::setName(const QString& name)
{
    const QString initial = avatarInitial(name);
    if (initial == m_initial)
        return;
    m_initial = initial;
    update();
}

QSize AvatarBadge::sizeHint() const
{
    return {pair_metrics::avatarSide, pair_metrics::avatarSide};
}

void AvatarBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const ColorScheme scheme = currentScheme();
    const QRectF circle = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(linearGradient(standardGradient(m_color.resolve(scheme)), unit_point::top,
                                    unit_point::bottom, circle));
    painter.drawEllipse(circle);
    painter.setFont(ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded).font());
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, m_initial);
    const qreal inset = pair_metrics::avatarRingWidth / 2;
    painter.setPen(QPen(SystemColor::windowBackground.resolve(scheme), pair_metrics::avatarRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}
