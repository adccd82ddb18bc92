#pragma once

#include "screens/create/EmojiCatalogue.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

class KeyValueStore;
class PressButton;
class QLabel;
class QScrollArea;
class ScheduledCall;
class TimerFactory;
class ZuvField;

// Our emoji picker, a sheet over the create form: a search field, a skin-tone choice, the categories of the
// Unicode emoji list with "Recently used" first, and a grid of emoji. Everything works from the keyboard:
// typing searches, arrows move in the grid, Enter or Space choose, Escape clears the search and then closes
// the picker (never the popover).

namespace emoji_picker_metrics {
inline constexpr qreal cellSide = 36;
inline constexpr qreal emojiSize = 24;
inline constexpr qreal headerHeight = 26;
inline constexpr qreal sidePadding = 6;
inline constexpr int sheetHeight = 360;
inline constexpr int sheetPadding = 12;
inline constexpr int rowSpacing = 8;
inline constexpr int toneButtonSide = 28;
inline constexpr int categoryButtonSide = 30;
inline constexpr std::chrono::milliseconds longPress{500};
} // namespace emoji_picker_metrics

namespace emoji_picker_keys {
inline const QString recents = QStringLiteral("emojiPickerRecents-v1");
inline const QString skinTone = QStringLiteral("emojiPickerSkinTone-v1");
} // namespace emoji_picker_keys

inline const QString recentlyUsedTitle = QStringLiteral("Recently used");

// One titled run of cells in the grid.
struct EmojiGridSection
{
    QString title;
    QStringList emoji;
    QList<int> entries; // the catalogue entry of each emoji; -1 when the catalogue does not know it

    bool operator==(const EmojiGridSection&) const = default;
};

// Where everything of the grid is, at a width.
struct EmojiGridLayout
{
    int columns = 1;
    std::vector<QRectF> headers;   // one per section
    std::vector<QRectF> cells;     // every cell, sections one after another
    std::vector<int> sectionStart; // the first cell of each section
    qreal height = 0;

    bool operator==(const EmojiGridLayout&) const = default;
    // The cell under a point; -1 when none.
    int cellAt(const QPointF& point) const;
};

EmojiGridLayout emojiGridLayout(const std::vector<int>& sectionCounts, qreal width);
// The cell an arrow key (or Home, End, Page Up, Page Down) moves the cursor to; up and down keep the column
// as far as the row above or below reaches, across sections.
int movedCursor(const EmojiGridLayout& layout, int current, int key);

// The sections the picker shows: "Recently used" (when there are any) and the catalogue's groups with the
// chosen tone applied; or, for a query, one untitled section of its matches.
std::vector<EmojiGridSection> pickerSections(const EmojiCatalogue& catalogue, const QStringList& recents,
                                             SkinTone tone, const QString& query);

// The grid of emoji: painted, only what shows; one keyboard cursor.
class EmojiGrid : public QWidget
{
    Q_OBJECT

public:
    explicit EmojiGrid(QWidget* parent = nullptr);

    void setSections(std::vector<EmojiGridSection> sections);
    const std::vector<EmojiGridSection>& sections() const { return m_sections; }
    const EmojiGridLayout& gridLayout() const { return m_layout; }
    int cellCount() const { return int(m_layout.cells.size()); }
    QString emojiAt(int cell) const;
    int entryAt(int cell) const;
    int cursor() const { return m_cursor; }
    void setCursor(int cell);
    // Sets the names the accessibility interface reads.
    void setNamer(std::function<QString(const QString&)> namer) { m_namer = std::move(namer); }
    QString nameAt(int cell) const;
    void chooseCursor();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& emoji);
    // A right click or a long press on a cell whose emoji has toned forms.
    void tonesRequested(int cell);
    void cursorMoved(int cell);
    // A printable key typed in the grid: it goes to the search.
    void typed(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class EmojiPickerSheet;
    void relayout();

    std::vector<EmojiGridSection> m_sections;
    EmojiGridLayout m_layout;
    int m_cursor = 0;
    int m_pressedCell = -1;
    bool m_keyboardFocus = false;
    std::unique_ptr<ScheduledCall> m_longPress;
    TimerFactory* m_timers = nullptr;
    std::function<QString(const QString&)> m_namer;
};

// What assistive technology sees of the grid: a list named "Emoji" whose value is the emoji under the cursor,
// announced as it moves, and whose press action chooses it.
class AccessibleEmojiGrid : public QAccessibleWidget
{
public:
    explicit AccessibleEmojiGrid(EmojiGrid* grid);
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    EmojiGrid* grid() const;
};

class EmojiPickerSheet : public QWidget
{
    Q_OBJECT

public:
    // `catalogue`: the emoji list, or none when the file is missing (a notice says so; typed, pasted and
    // composed emoji still work in the field). `defaults` keeps the recent emoji and the skin tone.
    EmojiPickerSheet(std::shared_ptr<const EmojiCatalogue> catalogue, KeyValueStore& defaults,
                     TimerFactory* timers, QWidget* parent = nullptr);
    ~EmojiPickerSheet() override;

    // The installed list; none when it cannot be read. It takes over a megabyte, so it is read when asked for
    // and kept only while someone holds it: the next ask after the last holder let go reads it again.
    static std::shared_ptr<const EmojiCatalogue> installedCatalogue();
    static bool holdsInstalledCatalogue();
    // A dismissed sheet, of which only a picture is drawn on its way out, lets go of its list at once.
    void releaseCatalogue() { m_catalogue.reset(); }

    ZuvField* searchField() const { return m_search; }
    EmojiGrid* grid() const { return m_grid; }
    QScrollArea* scroller() const { return m_scroll; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    QLabel* missingNotice() const { return m_missing; }
    QWidget* toneVariants() const { return m_variants; }
    SkinTone skinTone() const { return m_tone; }
    void setSkinTone(SkinTone tone);
    QStringList recents() const { return m_recents; }
    void setQuery(const QString& query);
    // Chooses an emoji: it becomes the newest recent, and the picker reports it.
    void choose(const QString& emoji);
    // Shows the toned forms of a cell's emoji; false when it has none.
    bool showToneVariants(int cell);
    // Scrolls the grid to a category (0: the first shown).
    void showCategory(int section);

    QSize sizeHint() const override;

Q_SIGNALS:
    void emojiChosen(const QString& emoji);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void hideToneVariants();

    std::shared_ptr<const EmojiCatalogue> m_catalogue;
    KeyValueStore& m_defaults;
    TimerFactory* m_timers;
    SkinTone m_tone = SkinTone::none;
    QStringList m_recents;
    ZuvField* m_search = nullptr;
    std::vector<PressButton*> m_toneButtons;
    QWidget* m_categories = nullptr;
    std::vector<PressButton*> m_categoryButtons;
    QScrollArea* m_scroll = nullptr;
    EmojiGrid* m_grid = nullptr;
    QLabel* m_noMatch = nullptr;
    QLabel* m_missing = nullptr;
    QPointer<QWidget> m_variants;
};
