#pragma once

#include "domain/records/PlayRecords.h"
#include "kit/PressButton.h"
#include "screens/play/PlayWidgets.h"

#include <QList>
#include <QMap>

#include <optional>

class PlayText;
class QGridLayout;

// One sticker of the catalog as its tile shows it.
struct ZuvdexTileContent
{
    StickerCatalogItem item;
    // Absent while the pair has no copy.
    std::optional<qint64> copies;
    bool pinned = false;
    bool isMascot = false;

    bool operator==(const ZuvdexTileContent&) const = default;
    bool owned() const { return copies.has_value(); }
    // "Undiscovered sticker", or "Moon Pie · Sparkle".
    QString help() const;
};

// The tiles of a catalog over a collection, in catalog order.
QList<ZuvdexTileContent> zuvdexTiles(const QList<StickerCatalogItem>& catalog,
                                     const StickerCollection& collection);

// A sticker's tile: tinted by rarity when owned, a faint "?" when not; a coral dot when pinned. A click pins
// or unpins an owned sticker; Alt-click, or "Make mascot" in its context menu, makes it the mascot.
class ZuvdexTile : public PressButton
{
    Q_OBJECT

public:
    static constexpr int height = 47;
    static constexpr qreal emojiSize = 22;
    static constexpr qreal pinDot = 7;
    static constexpr qreal pinInset = 4;

    explicit ZuvdexTile(QWidget* parent = nullptr);

    void setContent(const ZuvdexTileContent& content);
    const ZuvdexTileContent& content() const { return m_content; }

Q_SIGNALS:
    void pinRequested(const QString& stickerID);
    void mascotRequested(const QString& stickerID);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void activate();

    ZuvdexTileContent m_content;
    Qt::KeyboardModifiers m_clickModifiers;
};

// The Zuvdex card: every sticker of the room's catalog in a grid of six columns.
class ZuvdexCard : public CardFrame
{
    Q_OBJECT

public:
    explicit ZuvdexCard(QWidget* parent = nullptr);

    void setTiles(const QList<ZuvdexTileContent>& tiles);
    QList<ZuvdexTile*> tiles() const { return m_tiles; }
    ZuvdexTile* tile(const QString& stickerID) const;

Q_SIGNALS:
    void pinRequested(const QString& stickerID);
    void mascotRequested(const QString& stickerID);

private:
    PlayText* m_empty = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<ZuvdexTile*> m_tiles;
};
