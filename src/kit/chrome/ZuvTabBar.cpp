#include "kit/chrome/ZuvTabBar.h"

#include "kit/Accessibility.h"
#include "kit/CachedDrawing.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/Motion.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/ZuvType.h"
#include "model/ZuvCoupleModel.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace tab_bar_metrics;

ZuvTypeStyle iconStyle()
{
    return ZuvTypeStyle::of(ZuvType::body, FontWeight::semibold);
}
ZuvTypeStyle badgeStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle titleStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}

QColor mixed(const QColor& from, const QColor& to, qreal weight)
{
    const auto channel = [weight](float a, float b) { return a + (b - a) * float(weight); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

// A tab's tap area: the whole capsule, not only its glyphs.
class TabButton final : public PressButton
{
public:
    using PressButton::PressButton;

protected:
    bool hitButton(const QPoint& pos) const override
    {
        return capsulePath(QRectF(0, creatureReach, width(), height() - creatureReach))
            .contains(QPointF(pos));
    }
};

} // namespace

QString zuvTabTitle(ZuvTab tab)
{
    switch (tab) {
    case ZuvTab::home:
        return QStringLiteral("Home");
    case ZuvTab::send:
        return QStringLiteral("Send");
    case ZuvTab::inbox:
        return QStringLiteral("Inbox");
    case ZuvTab::play:
        return QStringLiteral("Play");
    }
    return {};
}

QString zuvTabSymbol(ZuvTab tab)
{
    switch (tab) {
    case ZuvTab::home:
        return QStringLiteral("house.fill");
    case ZuvTab::send:
        return QStringLiteral("paperplane.fill");
    case ZuvTab::inbox:
        return QStringLiteral("tray.fill");
    case ZuvTab::play:
        return QStringLiteral("circle.hexagongrid.fill");
    }
    return {};
}

int zuvTabIndex(ZuvTab tab)
{
    return int(std::find(allZuvTabs.begin(), allZuvTabs.end(), tab) - allZuvTabs.begin());
}

TabBarContent TabBarContent::of(const ZuvCoupleModel& model)
{
    const std::optional<MemberMood> mood = model.partnerMood();
    return {::partnerIsHere(model), ::partnerSpecies(model),
            mood ? std::optional<MoodKind>(mood->mood) : std::nullopt, model.partnerName(),
            int(model.unreadCount())};
}

TabBarPose TabBarPose::resting(ZuvTab selection, const TabBarContent& content)
{
    return {qreal(zuvTabIndex(selection)), content.partnerIsHere ? 1.0 : 0.0};
}

QString ZuvTabBarDrawing::unreadBadgeText(int unreadCount)
{
    return unreadCount <= maximumBadgeCount ? QString::number(unreadCount)
                                            : QString::number(maximumBadgeCount) + QLatin1Char('+');
}

QString ZuvTabBarDrawing::accessibilityLabel(ZuvTab tab, const TabBarContent& content)
{
    const QString title = zuvTabTitle(tab);
    if (tab == ZuvTab::home && content.partnerIsHere)
        return title + QStringLiteral(", ") + content.partnerName + QStringLiteral(" is here");
    if (tab == ZuvTab::inbox && content.unreadCount > 0)
        return title + QStringLiteral(", ") + QString::number(content.unreadCount) +
               QStringLiteral(" unread");
    return title;
}

qreal ZuvTabBarDrawing::tabHeight()
{
    const qreal column =
        Symbols::boxSize(iconStyle().renderSize()) + labelSpacing + TextMetrics(titleStyle().font()).height();
    return std::max(tab_bar_metrics::tabHeight, std::ceil(column + 2 * padding));
}

qreal ZuvTabBarDrawing::barHeight()
{
    return tabHeight() + 2 * padding;
}

QRectF ZuvTabBarDrawing::tabRect(const QRectF& bar, qreal position)
{
    const QRectF inner = bar.adjusted(padding, padding, -padding, -padding);
    const qreal count = qreal(allZuvTabs.size());
    const qreal width = (inner.width() - (count - 1) * tabSpacing) / count;
    return {inner.left() + position * (width + tabSpacing), inner.top(), width, tabHeight()};
}

TabLayout ZuvTabBarDrawing::tabLayout(const QRectF& bar, ZuvTab tab, const TabBarContent& content)
{
    TabLayout layout;
    layout.tab = tabRect(bar, zuvTabIndex(tab));
    const ZuvTypeStyle icon = iconStyle();
    const QSizeF iconSize(Symbols::rowWidth(zuvTabSymbol(tab), icon.renderSize(), icon.weight),
                          Symbols::boxSize(icon.renderSize()));

    // The icon and the badge share a stack aligned top-trailing; the badge's offset does not take space.
    QSizeF stack = iconSize;
    std::optional<QSizeF> badgeSize;
    if (tab == ZuvTab::inbox && content.unreadCount > 0) {
        const TextMetrics metrics(badgeStyle().font());
        const QString text = unreadBadgeText(content.unreadCount);
        badgeSize = QSizeF(std::max(badgeMinimumSize, metrics.horizontalAdvance(text) + 2 * badgePadding),
                           std::max(badgeMinimumSize, metrics.height()));
        stack = stack.expandedTo(*badgeSize);
    }
    const qreal titleHeight = TextMetrics(titleStyle().font()).height();
    const qreal columnHeight = stack.height() + labelSpacing + titleHeight;
    const QPointF stackTopLeft(layout.tab.center().x() - stack.width() / 2,
                               layout.tab.top() + (layout.tab.height() - columnHeight) / 2);
    const qreal stackRight = stackTopLeft.x() + stack.width();
    layout.icon = QRectF(QPointF(stackRight - iconSize.width(), stackTopLeft.y()), iconSize);
    if (badgeSize)
        layout.badge =
            QRectF(QPointF(stackRight - badgeSize->width(), stackTopLeft.y()) + badgeOffset, *badgeSize);
    layout.title = QRectF(layout.tab.left(), stackTopLeft.y() + stack.height() + labelSpacing,
                          layout.tab.width(), titleHeight);
    if (tab == ZuvTab::home && content.partnerIsHere) {
        const QSizeF creature(creatureWidth, CreatureDrawing::viewHeight(creatureWidth));
        layout.creature =
            QRectF(QPointF(layout.tab.center().x() - creature.width() / 2, layout.tab.top()) + creatureOffset,
                   creature);
    }
    return layout;
}

qreal ZuvTabBarDrawing::selectionWeight(ZuvTab tab, qreal lensPosition)
{
    return std::clamp(1 - std::abs(lensPosition - zuvTabIndex(tab)), qreal(0), qreal(1));
}

QMargins ZuvTabBarDrawing::outsideMargins()
{
    const QMarginsF bleed = shadowBleed(tab_bar_style::barShadow);
    const auto whole = [](qreal points) { return int(std::ceil(points)); };
    return {whole(bleed.left()), whole(std::max(bleed.top(), overhang)), whole(bleed.right()),
            whole(bleed.bottom())};
}

void ZuvTabBarDrawing::paintBackground(QPainter& painter, const QRectF& bar, ColorScheme scheme)
{
    // The shadow, the frosted capsule and its border change only with the size and the look: drawn once into
    // one image, then copied every frame.
    const QRectF capsule(QPointF(), bar.size());
    ImageCacheKey key("tab-bar-background");
    key.add(int(scheme));
    paintCached(painter, key, capsule.marginsAdded(shadowBleed(tab_bar_style::barShadow)), bar.topLeft(),
                [&](QPainter& p) {
                    paintRoundedRectShadow(p, capsule, capsule.height() / 2, tab_bar_style::barShadow,
                                           scheme);
                    // The frosted surface stands for a blurred backdrop, which no shadow shows through.
                    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                    p.fillPath(capsulePath(capsule), Qt::black);
                    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    p.fillPath(capsulePath(capsule), tab_bar_style::ultraThinMaterial.resolve(scheme));
                    const qreal inset = borderWidth / 2;
                    p.strokePath(capsulePath(capsule.adjusted(inset, inset, -inset, -inset)),
                                 QPen(tab_bar_style::border.resolve(scheme), borderWidth));
                });
}

void ZuvTabBarDrawing::paintLens(QPainter& painter, const QRectF& bar, const TabBarPose& pose,
                                 ColorScheme scheme)
{
    const QRectF lens = tabRect(bar, pose.lensPosition);
    paintRoundedRectShadow(painter, lens, lens.height() / 2, tab_bar_style::lensShadow, scheme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(lens), tab_bar_style::lensFill.resolve(scheme));
    painter.restore();
}

void ZuvTabBarDrawing::paintTab(QPainter& painter, const QRectF& bar, ZuvTab tab,
                                const TabBarContent& content, const TabBarPose& pose, ColorScheme scheme)
{
    const TabLayout layout = tabLayout(bar, tab, content);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (layout.creature && pose.creatureOpacity > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * pose.creatureOpacity);
        paintCreature(painter, layout.creature->topLeft(), creatureWidth,
                      CreatureLook{content.partnerSpecies, content.partnerMood, std::nullopt});
        painter.restore();
    }
    const QColor color = mixed(ZuvColor::inkSecondary.resolve(scheme), ZuvColor::you.resolve(scheme),
                               selectionWeight(tab, pose.lensPosition));
    Symbols::paint(painter, layout.icon.center(), zuvTabSymbol(tab), iconStyle(),
                   SymbolColors::monochrome(color));
    if (layout.badge) {
        painter.fillPath(capsulePath(*layout.badge), ZuvColor::attention.resolve(scheme));
        painter.setFont(badgeStyle().font());
        painter.setPen(ZuvColor::inkOnColor.resolve(scheme));
        paintText(painter, *layout.badge, Qt::AlignCenter, unreadBadgeText(content.unreadCount));
    }
    painter.setFont(titleStyle().font());
    painter.setPen(color);
    paintText(painter, layout.title, Qt::AlignHCenter | Qt::AlignVCenter, zuvTabTitle(tab));
    painter.restore();
}

void ZuvTabBarDrawing::paint(QPainter& painter, const QRectF& bar, const TabBarContent& content,
                             const TabBarPose& pose, ColorScheme scheme)
{
    paintBackground(painter, bar, scheme);
    paintLens(painter, bar, pose, scheme);
    for (const ZuvTab tab : allZuvTabs)
        paintTab(painter, bar, tab, content, pose, scheme);
}

ZuvTabBar::ZuvTabBar(ZuvCoupleModel& model, ZuvTab selection, std::function<void(ZuvTab)> onSelect,
                     QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_model(&model), m_onSelect(std::move(onSelect)), m_selection(selection),
      m_lens(zuvTabIndex(selection), clock), m_creature(0, clock)
{
    setObjectName(QStringLiteral("zuvTabBar"));
    kit_accessibility::setRole(this, QAccessible::PageTabList);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The root lays the capsule out; the creature and the shadow reach into these margins around it.
    setContentsMargins(ZuvTabBarDrawing::outsideMargins());
    m_lens.setOnChange(this, [this] {
        update();
        for (PressButton* button : m_buttons)
            button->update();
    });
    m_creature.setOnChange(this, [this] { tabButton(ZuvTab::home)->update(); });

    for (const ZuvTab tab : allZuvTabs) {
        auto* button = new TabButton(this, clock);
        button->setObjectName(QStringLiteral("tab-") + json::rawValue(tab));
        button->setAccessibleRole(QAccessible::PageTab);
        button->setSelected(tab == selection);
        button->setLabelPainter([this, tab](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            // The button covers its tab and the creature's reach above it; draw in the bar widget's
            // coordinates.
            painter.save();
            painter.translate(rect.topLeft() - QPointF(tabButton(tab)->pos()));
            ZuvTabBarDrawing::paintTab(painter, barRect(), tab, m_content, pose(), scheme);
            painter.restore();
        });
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (m_onSelect)
                m_onSelect(tab);
        });
        m_buttons[size_t(zuvTabIndex(tab))] = button;
    }

    connect(&model, &ZuvCoupleModel::changed, this, &ZuvTabBar::refresh);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    refresh();
    m_creature.setValue(m_content.partnerIsHere ? 1 : 0);
}

void ZuvTabBar::setSelection(ZuvTab selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    for (const ZuvTab tab : allZuvTabs)
        tabButton(tab)->setSelected(tab == selection);
    const qreal target = zuvTabIndex(selection);
    if (isVisible())
        m_lens.animateTo(target, RorAzodov::opening(KitEnvironment::shared().reduceMotion()));
    else
        m_lens.setValue(target);
}

TabBarPose ZuvTabBar::pose() const
{
    return {m_lens.value(), m_creature.value()};
}

QRectF ZuvTabBar::barRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins()));
}

QSize ZuvTabBar::sizeHint() const
{
    constexpr int preferredWidth = 362; // the popover's width less the root's padding
    return QSize(preferredWidth, int(std::ceil(ZuvTabBarDrawing::barHeight()))).grownBy(contentsMargins());
}

void ZuvTabBar::refresh()
{
    if (!m_model)
        return;
    const TabBarContent content = TabBarContent::of(*m_model);
    const bool arrival = content.partnerIsHere != m_content.partnerIsHere;
    m_content = content;
    if (arrival)
        m_creature.animateTo(content.partnerIsHere ? 1 : 0, tab_bar_style::creatureFade);
    for (const ZuvTab tab : allZuvTabs) {
        PressButton* button = tabButton(tab);
        button->setAccessibleName(ZuvTabBarDrawing::accessibilityLabel(tab, m_content));
        button->update();
    }
    update();
}

void ZuvTabBar::placeButtons()
{
    const QRectF bar = barRect();
    for (const ZuvTab tab : allZuvTabs) {
        const QRectF tabInBar = ZuvTabBarDrawing::tabRect(bar, zuvTabIndex(tab));
        tabButton(tab)->setGeometry(QRectF(tabInBar.left(), tabInBar.top() - creatureReach, tabInBar.width(),
                                           tabInBar.height() + creatureReach)
                                        .toAlignedRect());
    }
}

void ZuvTabBar::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void ZuvTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    ZuvTabBarDrawing::paintBackground(painter, barRect(), scheme);
    ZuvTabBarDrawing::paintLens(painter, barRect(), pose(), scheme);
}
