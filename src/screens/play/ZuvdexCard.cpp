/*
 * Builds the sticker grid of the play section and turns clicks into pin and mascot requests.
 * Catalog and collection are first joined into one plain content value per sticker; the card then
 * gives each value to the tile at the same position, and the tile paints from its stored copy.
 * Nothing here changes the collection: a tile emits a request, the card passes it on as its own
 * signal, and the grid shows a change only once new contents are handed to the card.
 */
#include "screens/play/ZuvdexCard.h"

#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "screens/play/PlayRules.h"
#include "screens/play/PlayWidgets.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

namespace zuvdex_metrics {
constexpr qreal padding = 12;
constexpr int spacing = 9;
constexpr int gridSpacing = 7;
constexpr AdaptiveColor undiscoveredFill = SystemColor::foreground.withOpacity(0.035);
constexpr qreal ownedFillOpacity = 0.16;
constexpr qreal undiscoveredOpacity = 0.25;
} // namespace zuvdex_metrics

// Paints back to front: the rarity or undiscovered fill, then the emoji or question mark, then the
// pin dot over both.
void paintTile(QPainter& painter, const QRectF& rect, const ZuvdexTileContent& tile, ColorScheme scheme)
{
    using namespace zuvdex_metrics;
    painter.setPen(Qt::NoPen);
    painter.setBrush((tile.owned() ? play_rules::rarityColor(tile.item.rarity).withOpacity(ownedFillOpacity)
                                   : undiscoveredFill)
                         .resolve(scheme));
    painter.drawPath(continuousRoundedRect(rect, card_metrics::controlCornerRadius));
    if (tile.owned()) {
        paintEmoji(painter, rect.center(), tile.item.emoji, ZuvdexTile::emojiSize);
    } else {
        // A grey question mark, faded: nothing of the sticker shows before it is found.
        painter.save();
        // Multiplied into the painter's current opacity so that an outer fade still counts: under
        // a painter already at 0.5 the mark is drawn at 0.125.
        painter.setOpacity(painter.opacity() * undiscoveredOpacity);
        painter.setFont(zuvFont(ZuvdexTile::emojiSize));
        painter.setPen(SystemColor::gray.resolve(scheme));
        paintText(painter, rect, Qt::AlignCenter, QStringLiteral("?"));
        // Besides the opacity, this brings back the empty pen set at the start; without it a pin
        // dot on such a tile would get a grey outline.
        painter.restore();
    }
    if (tile.pinned) {
        painter.setBrush(ZuvPalette::coral.resolve(scheme));
        painter.drawEllipse(QRectF(rect.right() - ZuvdexTile::pinInset - ZuvdexTile::pinDot,
                                   rect.top() + ZuvdexTile::pinInset, ZuvdexTile::pinDot,
                                   ZuvdexTile::pinDot));
    }
}

} // namespace

// An empty `copies` means the inventory has no entry for the sticker, so the title stays hidden;
// the check also guards the dereference below.
QString ZuvdexTileContent::help() const
{
    if (!copies)
        return QStringLiteral("Undiscovered sticker");
    return item.title + QStringLiteral(" · ") + play_rules::finishName(*copies);
}

// Gives one tile per catalog item, in catalog order, found or not. An inventory entry whose id is
// not in the catalog gets no tile.
QList<ZuvdexTileContent> zuvdexTiles(const QList<StickerCatalogItem>& catalog,
                                     const StickerCollection& collection)
{
    QList<ZuvdexTileContent> tiles;
    tiles.reserve(catalog.size());
    for (const StickerCatalogItem& item : catalog) {
        // Aggregate initialisation: the values must stay in the order the struct declares its
        // fields. `copies` starts empty and is filled only if the lookup below succeeds.
        ZuvdexTileContent tile{item, std::nullopt, collection.pinnedStickerIDs.contains(item.id),
                               collection.mascotStickerID == item.id};
        const auto entry = collection.inventory.constFind(item.id);
        if (entry != collection.inventory.constEnd())
            tile.copies = entry->copies;
        tiles << tile;
    }
    return tiles;
}

ZuvdexTile::ZuvdexTile(QWidget* parent) : PressButton(parent)
{
    setPreferredSize(QSize(40, height));
    // A low minimum beside the expanding policy lets the grid's columns shrink well below the
    // preferred width in a narrow card, while the height stays fixed.
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusRingRadius(card_metrics::controlCornerRadius);
    // The painter reads `m_content` at the moment of painting, so a content change needs only a
    // repaint, not a new label painter.
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintTile(painter, rect, m_content, scheme);
    });
    connect(this, &QAbstractButton::clicked, this, &ZuvdexTile::activate);
}

// Refreshes everything derived from the content together: object name, enabled state, tooltip,
// accessible texts and picture. Equal content returns early, so handing the whole list over again
// costs unchanged tiles only a comparison.
void ZuvdexTile::setContent(const ZuvdexTileContent& content)
{
    if (content == m_content)
        return;
    m_content = content;
    setObjectName(QStringLiteral("zuvdex-") + content.item.id);
    setEnabled(content.owned());
    setToolTip(content.help());
    setAccessibleName(content.owned() ? content.item.title : QStringLiteral("Undiscovered sticker"));
    setAccessibleDescription(content.owned() ? content.help() : QString());
    // A tile that is both pinned and the mascot reads "pinned, mascot"; one that is neither gets
    // an empty value.
    QStringList value;
    if (content.pinned)
        value << QStringLiteral("pinned");
    if (content.isMascot)
        value << QStringLiteral("mascot");
    setAccessibleValue(value.join(QStringLiteral(", ")));
    update();
}

void ZuvdexTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The click's own modifiers decide, not whatever is held when the signal arrives.
    m_clickModifiers = event->modifiers();
    PressButton::mouseReleaseEvent(event);
    // Cleared once the base handler has run: a keyboard click does not pass through here, and
    // would otherwise reuse the Alt of an earlier mouse click and ask for the mascot instead of a
    // pin.
    m_clickModifiers = Qt::NoModifier;
}

void ZuvdexTile::activate()
{
    if (m_clickModifiers.testFlag(Qt::AltModifier)) {
        Q_EMIT mascotRequested(m_content.item.id);
        return;
    }
    if (!m_content.owned())
        return;
    Q_EMIT pinRequested(m_content.item.id);
}

void ZuvdexTile::contextMenuEvent(QContextMenuEvent* event)
{
    // Window managers often take Alt-click for moving windows: the menu offers the mascot as well as what a
    // click does, whether it opens by the mouse or the keyboard (the Menu key, Shift+F10).
    if (!m_content.owned())
        return;
    QMenu* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("zuvdexMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copied because `popup` returns at once and the tile may be given another sticker while the
    // menu is open; the actions still apply to the sticker the menu was opened on.
    const QString id = m_content.item.id;
    QAction* pin = menu->addAction(m_content.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setObjectName(QStringLiteral("togglePin"));
    connect(pin, &QAction::triggered, this, [this, id] { Q_EMIT pinRequested(id); });
    QAction* mascot = menu->addAction(QStringLiteral("Make mascot"));
    mascot->setObjectName(QStringLiteral("makeMascot"));
    connect(mascot, &QAction::triggered, this, [this, id] { Q_EMIT mascotRequested(id); });
    // From the keyboard its first action is ready for Return.
    if (event->reason() == QContextMenuEvent::Keyboard)
        menu->setActiveAction(pin);
    menu->popup(event->globalPos());
    event->accept();
}

ZuvdexCard::ZuvdexCard(QWidget* parent) : CardFrame(SoftCard{zuvdex_metrics::padding}, parent)
{
    setObjectName(QStringLiteral("zuvdexCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(zuvdex_metrics::spacing);
    auto* header = new QHBoxLayout;
    auto* title =
        new PlayText(ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded), ZuvColor::ink);
    title->markAsHeading();
    title->setText(QStringLiteral("Zuvdex"));
    auto* hint = new PlayText(ZuvTypeStyle::of(ZuvType::caption), ZuvColor::inkSecondary);
    hint->setObjectName(QStringLiteral("zuvdexHint"));
    hint->setText(QStringLiteral("Click to pin · Alt-click for mascot"));
    hint->setAlignment(Qt::AlignRight);
    header->addWidget(title);
    header->addWidget(hint, 1);
    layout->addLayout(header);

    m_empty = new PlayText(ZuvTypeStyle::of(ZuvType::caption), ZuvColor::inkSecondary);
    m_empty->setObjectName(QStringLiteral("zuvdexEmpty"));
    m_empty->setText(QStringLiteral("The machine is warming up…"));
    layout->addWidget(m_empty);

    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(zuvdex_metrics::gridSpacing);
    // Equal stretch keeps the columns the same width, even when the last row is only partly
    // filled.
    for (int column = 0; column < play_rules::zuvdexColumns; ++column)
        m_gridLayout->setColumnStretch(column, 1);
    layout->addWidget(m_grid);
}

// Searches by the id each tile shows now and returns null when none matches. Don't keep the result
// as that sticker's tile: a later `setTiles` may put another sticker in it.
ZuvdexTile* ZuvdexCard::tile(const QString& stickerID) const
{
    for (ZuvdexTile* tile : m_tiles)
        if (tile->content().item.id == stickerID)
            return tile;
    return nullptr;
}

void ZuvdexCard::setTiles(const QList<ZuvdexTileContent>& tiles)
{
    m_empty->setVisible(tiles.isEmpty());
    m_grid->setVisible(!tiles.isEmpty());
    // Tiles are kept and updated in place; only a longer or shorter catalog adds or removes some.
    while (m_tiles.size() > tiles.size()) {
        // Taken from the list first, so lookups no longer find it, and hidden so it leaves the
        // grid at once. Deletion waits for the event loop, as this call may have been set off by
        // the tile's own signal.
        ZuvdexTile* extra = m_tiles.takeLast();
        extra->hide();
        extra->deleteLater();
    }
    while (m_tiles.size() < tiles.size()) {
        auto* tile = new ZuvdexTile(m_grid);
        // Read before the append, so it is the new tile's own position. With five columns, index 7
        // would land in row 1, column 2, both counted from zero.
        const int index = int(m_tiles.size());
        m_gridLayout->addWidget(tile, index / play_rules::zuvdexColumns, index % play_rules::zuvdexColumns);
        connect(tile, &ZuvdexTile::pinRequested, this, &ZuvdexCard::pinRequested);
        connect(tile, &ZuvdexTile::mascotRequested, this, &ZuvdexCard::mascotRequested);
        m_tiles << tile;
    }
    // Both lists are now equally long, so the shared index is valid in each.
    for (qsizetype i = 0; i < tiles.size(); ++i)
        m_tiles[i]->setContent(tiles[i]);
}
