#pragma once

#include "kit/WallpaperBackground.h"

#include "domain/preferences/WallpaperChoice.h"
#include "screens/section/SectionView.h"

#include "kit/PressButton.h"
#include "kit/controls/Buttons.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class SectionModel;
class QLabel;

namespace wallpaper_sheet {
inline constexpr QSize size{380, 440};
inline constexpr int padding = 20;
inline constexpr int spacing = 14;
inline constexpr int titleSpacing = 3;
inline constexpr int gridVerticalPadding = 2;
inline constexpr int preferredTileWidth = 100;
inline constexpr int columns = 3;
inline constexpr int columnSpacing = 10;
inline constexpr int rowSpacing = 12;
inline constexpr int tileSpacing = 6;
inline constexpr int previewHeight = 72;
inline constexpr qreal previewCornerRadius = 12;
inline constexpr qreal selectedOutline = 2;
inline constexpr qreal plainOutline = 1;
inline constexpr qreal plainOutlineOpacity = 0.12;
inline constexpr int tickInset = 6;
} // namespace wallpaper_sheet

// A wallpaper as the sheet draws it, in its tiles (no veil) and behind its controls (veiled): the classic
// design in the sheet's own tile colours (the window, a touch of soft coral and of mint) rather than the
// popover's.
ZuvWallpaperBackground wallpaperSheetBackground(WallpaperChoice choice, const QImage& photo, bool veil);

// One tile of the grid: the preview (ticked and outlined in coral when selected) over its title.
class WallpaperTile : public PressButton
{
    Q_OBJECT

public:
    WallpaperTile(WallpaperChoice choice, bool selected, QImage photo, QWidget* parent = nullptr);
    WallpaperChoice choice() const { return m_choice; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The stored photo, which the photo tile shows (and no design tile needs).
    void setPhoto(const QImage& photo);
    QSize sizeHint() const override;

private:
    WallpaperChoice m_choice;
    bool m_selected;
    QImage m_photo;
};

// The wallpaper sheet: a grid of the designs (and the stored photo), buttons to choose, replace or remove the
// photo, and a privacy note, over the chosen wallpaper. It only reads the model and calls its operations; its
// tiles are built once and follow the model's choice and photo in place.
class WallpaperSettingsSheet : public QWidget
{
    Q_OBJECT

public:
    using PhotoPicker = std::function<std::optional<QString>(QWidget* parent)>;

    WallpaperSettingsSheet(SectionModel& model, PhotoPicker picker, QWidget* parent = nullptr);

    QSize sizeHint() const override { return wallpaper_sheet::size; }
    QList<WallpaperTile*> tiles() const;

    // What the file dialog for a photo asks: pictures only.
    static SectionContext::FileRequest photoFileRequest();

Q_SIGNALS:
    void doneRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showWallpaper();
    void choosePhoto();

    SectionModel& m_model;
    PhotoPicker m_picker;
    std::vector<WallpaperTile*> m_tiles;
    BorderedButton* m_photoButton = nullptr;
    BorderedButton* m_removeButton = nullptr;
};
