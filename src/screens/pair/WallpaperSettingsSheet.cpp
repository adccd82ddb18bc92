/*
 * Shows the wallpaper choices as a grid of painted tiles, with buttons to pick or remove a photo,
 * over the current choice. Clicks go to the model as calls, and its two change signals lead back
 * to showWallpaper, which updates the existing tiles and buttons. The constructor builds those
 * first and then makes the first refresh, which needs them. Picking a photo runs a callback that
 * the sheet may not survive, so that path works on locals. The sheet asks to be closed through
 * doneRequested and doesn't close itself.
 */
#include "WallpaperSettingsSheet.h"

#include "PairParts.h"

#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/WallpaperBackground.h"
#include "model/SectionModel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The sheet's own colours for the classic design: the window, a touch of soft coral and of mint.
namespace tile_colors {
inline constexpr qreal coralSoftOpacity = 0.2;
inline constexpr qreal mintOpacity = 0.06;
} // namespace tile_colors

// The tile's painter and its sizeHint both take the title's font from here; with two different
// fonts the room kept under the preview wouldn't match the title.
ZuvTypeStyle tileTitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold);
}
ZuvTypeStyle captionStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

} // namespace

// Tiles and sheet both build their background here, so a preview has the same colours as the sheet
// would for that choice; what sets them apart is the veil.
ZuvWallpaperBackground wallpaperSheetBackground(WallpaperChoice choice, const QImage& photo, bool veil)
{
    const QList<AdaptiveColor> tileColors{SystemColor::windowBackground,
                                          ZuvPalette::coralSoft.withOpacity(tile_colors::coralSoftOpacity),
                                          ZuvPalette::mint.withOpacity(tile_colors::mintOpacity)};
    return {choice, photo, tileColors, veil, SystemColor::windowBackground};
}

// Tiles.

WallpaperTile::WallpaperTile(WallpaperChoice choice, bool selected, QImage photo, QWidget* parent)
    : PressButton(parent), m_choice(choice), m_selected(selected), m_photo(std::move(photo))
{
    const QString title = wallpaperChoiceTitle(choice);
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on the title's font through sizeHint, so it is set from a followLook
    // callback rather than as a constant; the Fixed vertical policy keeps layouts from stretching
    // it.
    followLook(this, [this] { setFixedHeight(sizeHint().height()); });
    // The painter reads m_selected and m_photo as it runs, so the setters need only store a value
    // and call update. The title doesn't change and is captured by value.
    setLabelPainter([this, title](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        using namespace wallpaper_sheet;
        const QRectF preview(rect.left(), rect.top(), rect.width(), previewHeight);
        const QPainterPath shape = continuousRoundedRect(preview, previewCornerRadius);
        // The clip rounds the wallpaper's corners; restoring the painter lifts it before the
        // outline, the tick and the title, which lies outside the preview.
        painter.save();
        painter.setClipPath(shape);
        paintWallpaperBackground(painter, preview, wallpaperSheetBackground(m_choice, m_photo, false),
                                 scheme);
        painter.restore();
        const qreal outline = m_selected ? selectedOutline : plainOutline;
        const QColor outlineColor =
            m_selected ? ZuvPalette::coral.color()
                       : SystemColor::foreground.withOpacity(plainOutlineOpacity).resolve(scheme);
        // A stroke is centred on its path, so the path moves in by half the pen: 1 for the
        // selected outline of 2, 0.5 for the plain one. Otherwise half the line would fall outside
        // the preview.
        const qreal inset = outline / 2;
        painter.strokePath(
            continuousRoundedRect(preview.adjusted(inset, inset, -inset, -inset), previewCornerRadius),
            QPen(outlineColor, outline));
        if (m_selected) {
            const ZuvTypeStyle tick = ZuvTypeStyle::of(ZuvType::body, FontWeight::bold);
            const qreal box = Symbols::boxSize(tick.renderSize());
            // The point is the middle of a box that sits tickInset away from the top and right
            // edges: a box of 16 puts it 6 + 8 = 14 in from both.
            Symbols::paint(
                painter, QPointF(preview.right() - tickInset - box / 2, preview.top() + tickInset + box / 2),
                QStringLiteral("checkmark.circle.fill"), tick,
                SymbolColors::palette(Qt::white, ZuvPalette::coral.color()));
        }
        painter.setFont(tileTitleStyle().font());
        painter.setPen(SystemColor::primary.resolve(scheme));
        const QRectF titleRect(rect.left(), preview.bottom() + tileSpacing, rect.width(),
                               rect.bottom() - preview.bottom() - tileSpacing);
        paintText(painter, titleRect, Qt::AlignHCenter | Qt::AlignTop,
                  TextMetrics(painter.font()).elidedText(title, Qt::ElideRight, int(rect.width())));
    });
}

void WallpaperTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    update();
}

void WallpaperTile::setPhoto(const QImage& photo)
{
    // cacheKey tells whether two images share the same data without comparing pixels. Null images
    // give 0, so a refresh that still has no photo doesn't repaint the tile.
    if (photo.cacheKey() == m_photo.cacheKey())
        return;
    m_photo = photo;
    update();
}

QSize WallpaperTile::sizeHint() const
{
    // Rounded up so that a fractional font height doesn't cut the title: 15.2 becomes 16, and the
    // tile 72 + 6 + 16 = 94 high.
    const int titleHeight = int(std::ceil(TextMetrics(tileTitleStyle().font()).height()));
    return {wallpaper_sheet::preferredTileWidth,
            wallpaper_sheet::previewHeight + wallpaper_sheet::tileSpacing + titleHeight};
}

// The sheet.

WallpaperSettingsSheet::WallpaperSettingsSheet(SectionModel& model, PhotoPicker picker, QWidget* parent)
    : QWidget(parent), m_model(model), m_picker(std::move(picker))
{
    using namespace wallpaper_sheet;
    // A click on the sheet keeps the focus in it (so Escape still closes it); Tab stops at its controls only.
    setFocusPolicy(Qt::ClickFocus);
    // The tiles' page reaches into the right padding by the room its scroll bar stands in; every other row
    // keeps the whole padding.
    constexpr int barRoom = TransparentScrollArea::barRoom;
    auto* layout = new QVBoxLayout(this);
    // The right margin is short by barRoom, and the header, grid, buttons and note each add it
    // back: with a barRoom of 8, 12 + 8 gives the full 20.
    layout->setContentsMargins(padding, padding, padding - barRoom, padding);
    layout->setSpacing(spacing);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(titleSpacing);
    titles->addWidget(makeText(QStringLiteral("Wallpaper"),
                               ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), SystemColor::primary,
                               this));
    titles->addWidget(
        makeText(QStringLiteral("Choose one background for every Twinkell screen on this computer."),
                 captionStyle(), SystemColor::secondary, this, Qt::AlignLeft, true));
    header->addLayout(titles, 1);
    auto* done = new TextButton(QStringLiteral("Done"), ZuvTypeStyle::of(ZuvType::label, FontWeight::bold),
                                SystemColor::primary, this);
    done->setObjectName(QStringLiteral("wallpaperDone"));
    connect(done, &QAbstractButton::clicked, this, &WallpaperSettingsSheet::doneRequested);
    header->addWidget(done, 0, Qt::AlignTop);
    header->setContentsMargins(0, 0, barRoom, 0);
    layout->addLayout(header);

    auto* scroll = new TransparentScrollArea(this);
    auto* gridHolder = new QWidget;
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, gridVerticalPadding, barRoom, gridVerticalPadding);
    grid->setHorizontalSpacing(columnSpacing);
    grid->setVerticalSpacing(rowSpacing);
    grid->setAlignment(Qt::AlignTop);
    // Every choice has its tile; the photo's, last, shows while a photo is stored.
    for (const WallpaperChoice choice : allWallpaperChoices) {
        // Tiles start unselected and without a photo; the showWallpaper call at the end of the
        // constructor fills in both.
        auto* tile = new WallpaperTile(choice, false, {}, gridHolder);
        tile->setObjectName(QStringLiteral("wallpaperTile-") + json::rawValue(choice));
        // The click goes to the model alone. The tile is marked when the model's change signal
        // arrives, so the mark follows the model's choice and not the click.
        connect(tile, &QAbstractButton::clicked, this, [this, choice] { m_model.chooseWallpaper(choice); });
        // Taken before the tile is added, so it counts from 0: the fifth tile has index 4 and
        // lands in row 1, column 1.
        const int index = int(m_tiles.size());
        grid->addWidget(tile, index / columns, index % columns);
        m_tiles.push_back(tile);
    }
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
    scroll->setPage(gridHolder);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    const ZuvTypeStyle buttonStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
    m_photoButton =
        new BorderedButton(QStringLiteral("Choose a photo…"), buttonStyle, SystemColor::primary, this);
    m_photoButton->setObjectName(QStringLiteral("wallpaperPhotoButton"));
    connect(m_photoButton, &QAbstractButton::clicked, this, &WallpaperSettingsSheet::choosePhoto);
    m_removeButton =
        new BorderedButton(QStringLiteral("Remove photo"), buttonStyle, readable_text::coral, this);
    m_removeButton->setObjectName(QStringLiteral("wallpaperRemovePhoto"));
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] { m_model.removeWallpaperPhoto(); });
    buttons->addWidget(m_photoButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->setContentsMargins(0, 0, barRoom, 0);
    layout->addLayout(buttons);

    auto* note = new QHBoxLayout;
    note->addWidget(
        new SymbolView(QStringLiteral("lock.fill"), captionStyle(), SystemColor::secondary, 0, this), 0,
        Qt::AlignTop);
    note->addWidget(
        makeText(
            QStringLiteral("Your photo is resized, stripped of metadata, and saved only on this computer. "
                           "It is never sent to your zuv."),
            captionStyle(), SystemColor::secondary, this, Qt::AlignLeft, true),
        1);
    note->setContentsMargins(0, 0, barRoom, 0);
    layout->addLayout(note);

    connect(&m_model, &SectionModel::wallpaperSelectionChanged, this, &WallpaperSettingsSheet::showWallpaper);
    connect(&m_model, &SectionModel::wallpaperPhotoImageChanged, this,
            &WallpaperSettingsSheet::showWallpaper);
    showWallpaper();
}

QList<WallpaperTile*> WallpaperSettingsSheet::tiles() const
{
    // Searches the widget tree rather than m_tiles; the photo's tile is in the list even while it
    // is hidden.
    return findChildren<WallpaperTile*>();
}

// Brings tiles, buttons and background in line with the model. It can run again at no great cost,
// as the tile setters return early when nothing changed.
void WallpaperSettingsSheet::showWallpaper()
{
    const QImage photo = m_model.wallpaperPhotoImage();
    const bool hasPhoto = !photo.isNull();
    // A hidden button that holds the focus passes it on as a Tab press would, ringing a button the person
    // never reached with the keyboard: the sheet keeps it instead.
    QWidget* focused = QApplication::focusWidget();
    for (WallpaperTile* tile : m_tiles) {
        tile->setPhoto(photo);
        tile->setSelected(m_model.wallpaperSelection() == tile->choice());
        if (tile->choice() != WallpaperChoice::photo)
            continue;
        if (!hasPhoto && focused == tile)
            setFocus(Qt::OtherFocusReason);
        // Hidden after the focus has moved to the sheet; in the other order Qt would already have
        // passed it on.
        tile->setVisible(hasPhoto);
    }
    m_photoButton->setTitle(hasPhoto ? QStringLiteral("Replace photo…") : QStringLiteral("Choose a photo…"));
    if (!hasPhoto && focused == m_removeButton)
        setFocus(Qt::OtherFocusReason);
    m_removeButton->setVisible(hasPhoto);
    // The sheet's own background shows the choice and the photo too, so it repaints along with the
    // tiles.
    update();
}

void WallpaperSettingsSheet::choosePhoto()
{
    // The dialog's event loop may close this sheet or leave the section: nothing of the sheet is used after
    // it. The chosen photo still goes to the model, which outlives them.
    const PhotoPicker picker = m_picker;
    // Taken before the dialog opens: reading m_model afterwards would go through a sheet that may
    // be gone. The picker is copied for the same reason, as it would otherwise be destroyed with
    // the sheet while still running.
    SectionModel& model = m_model;
    const std::optional<QString> path = picker ? picker(this) : std::nullopt;
    // A cancelled or failed choice changes nothing and says nothing.
    if (!path || path->isEmpty())
        return;
    model.setWallpaperPhoto(*path);
}

SectionContext::FileRequest WallpaperSettingsSheet::photoFileRequest()
{
    QStringList patterns;
    // The patterns come from the formats this Qt installation can read; png and jpg would give
    // "Pictures (*.png *.jpg)".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return {QStringLiteral("Choose a photo"), QStringLiteral("Pictures (%1)").arg(patterns.join(u' ')), {}};
}

void WallpaperSettingsSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(rect(), wallpaper_sheet::previewCornerRadius);
    painter.setClipPath(shape);
    // The sheet always shows the chosen wallpaper behind its controls, under the readability veil.
    paintWallpaperBackground(
        painter, rect(),
        wallpaperSheetBackground(m_model.wallpaperSelection(), m_model.wallpaperPhotoImage(), true),
        currentScheme());
}

void WallpaperSettingsSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT doneRequested();
        return;
    }
    // QWidget ignores keys it has no use for, so they go on to the parent, Escape among them.
    QWidget::keyPressEvent(event);
}
