/*
 * Lays out and paints the two pieces the pair screen adds to the kit's controls. The text block
 * puts two labels in a vertical layout and later changes their texts in place. The badge keeps a
 * derived initial and an adaptive colour and draws the rest in its paint event, so a new name
 * needs no rebuilding.
 */
#include "PairParts.h"

#include "PairRules.h"

#include "kit/Gradients.h"

#include <QPainter>
#include <QVBoxLayout>

IntroBlock::IntroBlock(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent),
      m_title(makeText(title, ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded),
                       SystemColor::primary, this, Qt::AlignCenter, true)),
      m_detail(makeText(detail, ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary, this,
                        Qt::AlignCenter, true))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pair_metrics::introSpacing);
    m_title->setObjectName(QStringLiteral("introTitle"));
    m_detail->setObjectName(QStringLiteral("introDetail"));
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
}

void IntroBlock::setTexts(const QString& title, const QString& detail)
{
    m_title->setText(title);
    m_detail->setText(detail);
}

// Avatars.

AvatarBadge::AvatarBadge(const QString& name, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), m_initial(avatarInitial(name)), m_color(color)
{
    // paintEvent resolves the colours against the current scheme, so a repaint is all that a
    // change of look needs.
    followLook(this, [this] { update(); });
    setFixedSize(pair_metrics::avatarSide, pair_metrics::avatarSide);
}

void AvatarBadge::setName(const QString& name)
{
    const QString initial = avatarInitial(name);
    // A rename from "Ana" to "Alex" keeps the "A" and ends here without a repaint.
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
    paintText(painter, circle, Qt::AlignCenter, m_initial);
    // A pen is centred on its path, so the ring moves in by half its width: 3 / 2 = 1.5 pixels
    // puts its outer edge on the widget's edge instead of clipping it. Drawn last, it covers the
    // rim of the 43-pixel disc.
    const qreal inset = pair_metrics::avatarRingWidth / 2;
    painter.setPen(QPen(SystemColor::windowBackground.resolve(scheme), pair_metrics::avatarRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}
