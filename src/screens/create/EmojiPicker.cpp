/*
 * Shows emoji in one scrolling, hand-painted grid under a search field, tone buttons and category
 * buttons, and reports the one that is picked. EmojiPickerSheet turns the query, recents and tone
 * into sections through pickerSections and hands them to EmojiGrid, which numbers their cells in
 * one run across the sections. emojiGridLayout places the cells, and painting, hit testing and
 * cursor moves read that same layout. The grid signals a choice; the sheet's choose stores the
 * recents and emits emojiChosen. Rebuilding replaces sections, layout and category buttons
 * together, so a cell or section number holds only until the next rebuild.
 */
#include "screens/create/EmojiPicker.h"

#include "domain/preferences/KeyValueStore.h"
#include "kit/Accessibility.h"
#include "kit/Emoji.h"
#include "kit/KeyboardFocus.h"
#include "kit/PressButton.h"
#include "kit/Shapes.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/Fields.h"
#include "kit/controls/ScrollArea.h"
#include "platform/Timers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

namespace m = emoji_picker_metrics;

ZuvTypeStyle headerStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold).withTracking(0.7);
}
const QString recentsSymbol = QStringLiteral("🕘");

// Qt calls this with a class name and an object when it needs an accessible interface. Null means
// the factory does not handle that class, and Qt goes on looking elsewhere.
QAccessibleInterface* pickerAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("EmojiGrid"))
        if (auto* grid = qobject_cast<EmojiGrid*>(object))
            return new AccessibleEmojiGrid(grid);
    return nullptr;
}

void installPickerAccessibility()
{
    // The static's initialiser runs once, at the first grid; later grids find it done.
    static const bool installed = [] {
        QAccessible::installFactory(pickerAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// A square button that shows one emoji.
PressButton* makeEmojiButton(const QString& emoji, const QString& name, int side, QWidget* parent)
{
    auto* button = new PressButton(parent);
    button->setPreferredSize({side, side});
    button->setFixedSize(side, side);
    button->setAccessibleName(name);
    // The painter runs long after this function returns, so it holds its own copy of the emoji.
    // The tone buttons use the checked state and the category buttons the selected one; both get
    // the same quiet fill.
    button->setLabelPainter([emoji, button](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        if (button->isChecked() || button->isSelected())
            painter.fillPath(continuousRoundedRect(rect, 8), control_colors::quietFill.resolve(scheme));
        paintEmoji(painter, rect.center(), emoji, rect.height() * 0.62);
    });
    return button;
}

} // namespace

// Headers and side padding belong to no cell, so a point there gives -1.
int EmojiGridLayout::cellAt(const QPointF& point) const
{
    for (int i = 0; i < int(cells.size()); ++i)
        if (cells[size_t(i)].contains(point))
            return i;
    return -1;
}

// Places every section below the one before it: a header, then its rows of square cells. A
// header's height is taken even when the section has no title, as for search results, or no cells.
EmojiGridLayout emojiGridLayout(const std::vector<int>& sectionCounts, qreal width)
{
    EmojiGridLayout layout;
    // At least one column, even for a width narrower than the padding, because the row and column
    // sums below divide by this.
    layout.columns = std::max(1, int((width - 2 * m::sidePadding) / m::cellSide));
    qreal y = 0;
    for (const int count : sectionCounts) {
        layout.headers.emplace_back(m::sidePadding, y, std::max<qreal>(0, width - 2 * m::sidePadding),
                                    m::headerHeight);
        y += m::headerHeight;
        // The number of the section's first cell in the flat list. Counts of 10 and 8 give starts
        // 0 and 10; an empty section shares its start with the section after it.
        layout.sectionStart.push_back(int(layout.cells.size()));
        for (int i = 0; i < count; ++i) {
            const int row = i / layout.columns;
            const int column = i % layout.columns;
            layout.cells.emplace_back(m::sidePadding + column * m::cellSide, y + row * m::cellSide,
                                      m::cellSide, m::cellSide);
        }
        // Rounds up so that a part-filled last row keeps its full height: 10 cells in 8 columns
        // take 2 rows, with cell 9 in row 1, column 1.
        y += std::ceil(qreal(count) / layout.columns) * m::cellSide;
    }
    layout.height = y;
    return layout;
}

// Gives the cell a key leads to, or the current one when the key is not a movement key or there is
// nowhere to go. The result is -1 only when the layout has no cells.
int movedCursor(const EmojiGridLayout& layout, int current, int key)
{
    const int count = int(layout.cells.size());
    if (count == 0)
        return -1;
    // Comes after the empty check, since std::clamp needs its lower bound not to exceed the upper
    // one.
    current = std::clamp(current, 0, count - 1);
    const QRectF& here = layout.cells[size_t(current)];
    // The cell in the next row up or down nearest the current column.
    const auto verticalStep = [&](int direction, int rows) {
        // Rows are found by comparing cell positions, not by adding the column count, because a
        // section can end in a short row. With 8 columns and sections of 10 and 8 cells, Down from
        // cell 5 finds the row of cells 8 and 9 and lands on 9, the nearer one.
        int target = current;
        for (int step = 0; step < rows; ++step) {
            qreal rowTop = -1;
            int best = -1;
            for (int i = target + direction; i >= 0 && i < count; i += direction) {
                const QRectF& cell = layout.cells[size_t(i)];
                // qFuzzyCompare does not work against 0, so both sides are shifted by 1. Cells
                // still in the starting row are skipped.
                if (qFuzzyCompare(cell.top() + 1, layout.cells[size_t(target)].top() + 1))
                    continue;
                // The first cell outside the starting row fixes which row is searched; a cell with
                // yet another top ends the search.
                if (rowTop < 0)
                    rowTop = cell.top();
                if (!qFuzzyCompare(cell.top() + 1, rowTop + 1))
                    break;
                // Distance is measured from the column where the key was pressed, not from the
                // last step, so a page move through a short row gets its column back. In the
                // example above, Page Down from cell 5 passes 9 and ends on 15, while two separate
                // Downs end on 11.
                if (best < 0 || std::abs(cell.left() - here.left()) <
                                    std::abs(layout.cells[size_t(best)].left() - here.left()))
                    best = i;
            }
            // No further row that way: a page move stops at the last row it reached.
            if (best < 0)
                break;
            target = best;
        }
        return target;
    };
    constexpr int pageRows = 5;
    switch (key) {
    case Qt::Key_Left:
        return std::max(0, current - 1);
    case Qt::Key_Right:
        return std::min(count - 1, current + 1);
    case Qt::Key_Up:
        return verticalStep(-1, 1);
    case Qt::Key_Down:
        return verticalStep(1, 1);
    case Qt::Key_PageUp:
        return verticalStep(-1, pageRows);
    case Qt::Key_PageDown:
        return verticalStep(1, pageRows);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return current;
    }
}

// Builds what the grid shows. In each section the emoji and entries lists run in parallel, so the
// same position gives the form to draw and its catalogue index.
std::vector<EmojiGridSection> pickerSections(const EmojiCatalogue& catalogue, const QStringList& recents,
                                             SkinTone tone, const QString& query)
{
    std::vector<EmojiGridSection> sections;
    // Tests the query's words rather than its text, so a query of spaces or punctuation alone
    // still shows the recents and groups. A search gives one untitled section, present even when
    // nothing matched, and rebuild tells a failed search by its being empty.
    if (!searchWords(query).isEmpty()) {
        EmojiGridSection found;
        for (const int index : searchEmoji(catalogue, query)) {
            found.emoji.append(tonedEmoji(catalogue.entries[size_t(index)], tone));
            found.entries.append(index);
        }
        sections.push_back(std::move(found));
        return sections;
    }
    if (!recents.isEmpty()) {
        // Recents keep the form that was chosen, whatever the current tone. One the catalogue does
        // not know gets entry -1: it can be chosen again but offers no tones.
        EmojiGridSection recent{recentlyUsedTitle, recents, {}};
        for (const QString& emoji : recents)
            recent.entries.append(catalogue.indexOf(emoji));
        sections.push_back(std::move(recent));
    }
    for (const EmojiGroup& group : catalogue.groups) {
        EmojiGridSection section{group.name, {}, group.entries};
        for (const int index : group.entries)
            section.emoji.append(tonedEmoji(catalogue.entries[size_t(index)], tone));
        sections.push_back(std::move(section));
    }
    return sections;
}

EmojiGrid::EmojiGrid(QWidget* parent) : QWidget(parent)
{
    installPickerAccessibility();
    setObjectName(QStringLiteral("emojiGrid"));
    setAccessibleName(QStringLiteral("Emoji"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Puts the cursor back on the first cell without emitting cursorMoved, so nothing scrolls on its
// account; rebuild resets the scroll position itself.
void EmojiGrid::setSections(std::vector<EmojiGridSection> sections)
{
    m_sections = std::move(sections);
    m_cursor = 0;
    relayout();
    updateGeometry();
    update();
}

// Must run whenever the sections or the width change, because emojiAt and entryAt index the layout
// and the sections with the same section number. Before the grid has a width, the hinted width
// stands in.
void EmojiGrid::relayout()
{
    std::vector<int> counts;
    for (const EmojiGridSection& section : m_sections)
        counts.push_back(int(section.emoji.size()));
    m_layout = emojiGridLayout(counts, width() > 0 ? width() : sizeHint().width());
    const int height = int(std::ceil(m_layout.height));
    // Setting the height causes a resize, and resizeEvent calls this again; leaving an equal
    // height alone ends that loop.
    if (this->height() != height)
        setFixedHeight(height);
}

// Walks the sections from the last to find the one holding the cell. With starts 0 and 10, cell 12
// is item 2 of the second section. Going backwards also passes over an empty section that shares
// its start with a later one. A cell outside the grid gives an empty string.
QString EmojiGrid::emojiAt(int cell) const
{
    for (size_t s = m_sections.size(); s-- > 0;)
        if (cell >= m_layout.sectionStart[s])
            return m_sections[s].emoji.value(cell - m_layout.sectionStart[s]);
    return {};
}

// The same walk as emojiAt. The -1 covers both a cell outside the grid and an emoji with no
// catalogue entry, so callers need one test.
int EmojiGrid::entryAt(int cell) const
{
    for (size_t s = m_sections.size(); s-- > 0;)
        if (cell >= m_layout.sectionStart[s])
            return m_sections[s].entries.value(cell - m_layout.sectionStart[s], -1);
    return -1;
}

// Falls back to the emoji itself when there is no namer or it has no name to give, so an existing
// cell still has something to be announced by.
QString EmojiGrid::nameAt(int cell) const
{
    const QString emoji = emojiAt(cell);
    const QString name = m_namer ? m_namer(emoji) : QString();
    return name.isEmpty() ? emoji : name;
}

// Ignores cells out of range and the cell the cursor is already on, so listeners to cursorMoved
// may use the number to index the layout directly.
void EmojiGrid::setCursor(int cell)
{
    if (cell < 0 || cell >= cellCount() || cell == m_cursor)
        return;
    m_cursor = cell;
    update();
    Q_EMIT cursorMoved(cell);
    // The grid is a single accessible object, so a cursor move is announced as a change of its
    // value; AccessibleEmojiGrid::text gives the same name when asked.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, nameAt(cell));
        QAccessible::updateAccessibility(&event);
    }
}

void EmojiGrid::chooseCursor()
{
    if (m_cursor >= 0 && m_cursor < cellCount())
        Q_EMIT chosen(emojiAt(m_cursor));
}

// Works the layout out afresh for the given width and leaves m_layout alone, so rebuild can ask
// for a height before resizing the grid.
int EmojiGrid::heightForWidth(int width) const
{
    std::vector<int> counts;
    for (const EmojiGridSection& section : m_sections)
        counts.push_back(int(section.emoji.size()));
    return int(std::ceil(emojiGridLayout(counts, width).height));
}

// The width is that of eight columns; the height is the current layout's, so it is right only
// after relayout.
QSize EmojiGrid::sizeHint() const
{
    return {int(8 * m::cellSide + 2 * m::sidePadding), int(std::ceil(m_layout.height))};
}

void EmojiGrid::paintEvent(QPaintEvent* event)
{
    const ColorScheme scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visible = event->rect();
    painter.setFont(headerStyle().font());
    painter.setPen(SystemColor::secondary.resolve(scheme));
    for (size_t s = 0; s < m_sections.size(); ++s)
        if (!m_sections[s].title.isEmpty() && m_layout.headers[s].intersects(visible))
            paintText(painter, m_layout.headers[s], Qt::AlignLeft | Qt::AlignVCenter,
                      headerStyle().displayText(m_sections[s].title));
    // Cells outside the exposed area are skipped, so a scroll step does not draw the whole
    // catalogue again.
    for (int i = 0; i < cellCount(); ++i) {
        const QRectF& cell = m_layout.cells[size_t(i)];
        if (!cell.intersects(visible))
            continue;
        if (i == m_cursor && hasFocus())
            painter.fillPath(continuousRoundedRect(cell.adjusted(1, 1, -1, -1), 8),
                             ZuvPalette::coralSoft.withOpacity(0.55).resolve(scheme));
        paintEmoji(painter, cell.center(), emojiAt(i), m::emojiSize);
    }
    // The soft fill above marks the cursor under any focus, the ring only when focus came by
    // keyboard. An empty grid still has its cursor at 0, hence the range test.
    if (hasFocus() && m_keyboardFocus && m_cursor < cellCount())
        paintFocusRing(painter, m_layout.cells[size_t(m_cursor)], scheme, 8);
}

void EmojiGrid::resizeEvent(QResizeEvent*)
{
    relayout();
}

// A press moves the cursor at once but chooses nothing: the choice waits for a release on the same
// cell, so sliding off cancels it. A right press asks for the tones straight away and clears the
// pressed cell.
void EmojiGrid::mousePressEvent(QMouseEvent* event)
{
    const int cell = m_layout.cellAt(event->position());
    m_pressedCell = cell;
    if (cell < 0)
        return;
    setFocus(Qt::MouseFocusReason);
    setCursor(cell);
    if (event->button() == Qt::RightButton) {
        m_pressedCell = -1;
        Q_EMIT tonesRequested(cell);
        return;
    }
    // Uses the timers handed to the grid when there are any, otherwise the shared Qt ones.
    TimerFactory& timers = m_timers ? *m_timers : QtTimerFactory::shared();
    m_longPress = timers.schedule(m::longPress, this, [this, cell] {
        m_pressedCell = -1; // the release after a long press chooses nothing
        Q_EMIT tonesRequested(cell);
    });
}

// Drops the long press's handle first, then compares the release with the remembered cell. That
// cell is -1 after a right press, after a long press that fired, or after a press outside the
// cells.
void EmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress.reset();
    const int cell = m_layout.cellAt(event->position());
    if (event->button() == Qt::LeftButton && cell >= 0 && cell == m_pressedCell)
        Q_EMIT chosen(emojiAt(cell));
    m_pressedCell = -1;
}

void EmojiGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Checked before the typed text below, because Space is printable and would otherwise go to
    // the search field.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        chooseCursor();
        return;
    }
    if (isContextMenuKey(*event)) {
        Q_EMIT tonesRequested(m_cursor);
        return;
    }
    const int moved = movedCursor(m_layout, m_cursor, key);
    // An empty grid gives -1 here, which must not reach the cursor. A movement key that changes
    // nothing, such as Left on the first cell, carries on to the tests below.
    if (moved != m_cursor && moved >= 0) {
        setCursor(moved);
        return;
    }
    const QString text = event->text();
    // Leaves out control characters such as Backspace and Escape, and anything held with Ctrl or
    // Alt, so shortcuts are not typed into the search.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Q_EMIT typed(text);
        return;
    }
    // QWidget's handler ignores the key, which lets it travel up to the parents; the sheet's
    // Escape handling depends on that.
    QWidget::keyPressEvent(event);
}

void EmojiGrid::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QWidget::focusInEvent(event);
    update();
}

void EmojiGrid::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

AccessibleEmojiGrid::AccessibleEmojiGrid(EmojiGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}

EmojiGrid* AccessibleEmojiGrid::grid() const
{
    // The constructor accepts nothing but an EmojiGrid, so the cast needs no check.
    return static_cast<EmojiGrid*>(widget());
}

// The value is the name of the cell under the cursor, which stands in for separate accessible
// children; an empty grid has an empty value.
QString AccessibleEmojiGrid::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return grid()->cellCount() > 0 ? grid()->nameAt(grid()->cursor()) : QString();
    if (t == QAccessible::Description)
        return QStringLiteral("Arrow keys move, Enter chooses, the menu key shows skin tones");
    return QAccessibleWidget::text(t);
}

QStringList AccessibleEmojiGrid::actionNames() const
{
    return {pressAction(), showMenuAction()};
}

void AccessibleEmojiGrid::doAction(const QString& actionName)
{
    if (actionName == pressAction())
        grid()->chooseCursor();
    else if (actionName == showMenuAction())
        Q_EMIT grid()->tonesRequested(grid()->cursor());
}

QStringList AccessibleEmojiGrid::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction())
        return {QStringLiteral("Return"), QStringLiteral("Space")};
    if (actionName == showMenuAction())
        return {QStringLiteral("Menu")};
    return {};
}

// Keeps a reference to the defaults, which must outlive the sheet. The catalogue may be null: the
// sheet then shows the notice about the missing list and whatever recents are stored.
EmojiPickerSheet::EmojiPickerSheet(std::shared_ptr<const EmojiCatalogue> catalogue, KeyValueStore& defaults,
                                   TimerFactory* timers, QWidget* parent)
    : QWidget(parent), m_catalogue(std::move(catalogue)), m_defaults(defaults), m_timers(timers)
{
    setObjectName(QStringLiteral("emojiPicker"));
    setAccessibleName(QStringLiteral("Emoji picker"));
    m_tone = skin_tones::fromRawValue(m_defaults.string(emoji_picker_keys::skinTone).value_or(QString()));
    m_recents = decodeRecents(m_defaults.string(emoji_picker_keys::recents).value_or(QString()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m::sheetPadding, m::sheetPadding, m::sheetPadding, m::sheetPadding);
    column->setSpacing(m::rowSpacing);

    auto* top = new QHBoxLayout;
    top->setSpacing(m::rowSpacing);
    m_search = new ZuvField(QStringLiteral("Search emoji"), this);
    m_search->setObjectName(QStringLiteral("emojiSearch"));
    m_search->setAccessibleName(QStringLiteral("Search emoji"));
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The sheet's focus is the search's: typing searches at once, whoever gives the sheet the focus.
    setFocusProxy(m_search);
    top->addWidget(m_search, 1);
    auto* done =
        new TextButton(QStringLiteral("Done"), ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold),
                       ZuvPalette::coral, this);
    done->setObjectName(QStringLiteral("emojiPickerDone"));
    connect(done, &QAbstractButton::clicked, this, &EmojiPickerSheet::closeRequested);
    top->addWidget(done);
    column->addLayout(top);

    auto* tones = new QHBoxLayout;
    tones->setSpacing(2);
    tones->addWidget(makeText(QStringLiteral("Skin tone"), ZuvTypeStyle::of(ZuvType::caption),
                              SystemColor::secondary, this));
    tones->addStretch(1);
    // Buttons are made in the order of skin_tones::all, and setSkinTone relies on that to match a
    // button to its tone by position.
    for (const SkinTone tone : skin_tones::all) {
        PressButton* button =
            makeEmojiButton(skin_tones::swatch(tone), skin_tones::title(tone) + QStringLiteral(" skin tone"),
                            m::toneButtonSide, this);
        button->setObjectName(QStringLiteral("tone-") + skin_tones::rawValue(tone));
        button->setAccessibleRole(QAccessible::RadioButton);
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, tone] { setSkinTone(tone); });
        tones->addWidget(button);
        m_toneButtons.push_back(button);
    }
    column->addLayout(tones);

    m_categories = new QWidget(this);
    m_categories->setObjectName(QStringLiteral("emojiCategories"));
    auto* categoryRow = new QHBoxLayout(m_categories);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryRow->setSpacing(0);
    column->addWidget(m_categories);

    m_missing = makeText(
        QStringLiteral("The emoji list is not installed (the unicode-data package). Type, paste or "
                       "compose an emoji in the field instead."),
        ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary, this, Qt::AlignLeft | Qt::AlignTop, true);
    m_missing->setObjectName(QStringLiteral("emojiListMissing"));
    column->addWidget(m_missing);

    m_noMatch = makeText(QString(), ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold),
                         SystemColor::secondary, this, Qt::AlignCenter, true);
    m_noMatch->setObjectName(QStringLiteral("emojiNoMatch"));
    column->addWidget(m_noMatch);

    auto* scroll = new TransparentScrollArea(this);
    m_scroll = scroll;
    m_scroll->setObjectName(QStringLiteral("emojiScroller"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_grid = new EmojiGrid;
    m_grid->m_timers = m_timers;
    m_grid->setNamer(
        [this](const QString& emoji) { return m_catalogue ? m_catalogue->nameOf(emoji) : QString(); });
    scroll->setPage(m_grid);
    column->addWidget(m_scroll, 1);
    connect(m_grid, &EmojiGrid::chosen, this, &EmojiPickerSheet::choose);
    connect(m_grid, &EmojiGrid::tonesRequested, this, [this](int cell) { showToneVariants(cell); });
    // The vertical margin of one cell side around the cell's centre brings the whole cell into
    // view with half a cell to spare.
    connect(m_grid, &EmojiGrid::cursorMoved, this, [this](int cell) {
        const QRectF rect = m_grid->gridLayout().cells.at(size_t(cell));
        m_scroll->ensureVisible(int(rect.center().x()), int(rect.center().y()), 0, int(m::cellSide));
    });
    // Focus moves before the text goes in, so typing goes on in the field. The reason is not a tab
    // one, since QLineEdit selects its text on tab focus and insert would then replace the query.
    connect(m_grid, &EmojiGrid::typed, this, [this](const QString& text) {
        m_search->setFocus(Qt::OtherFocusReason);
        m_search->insert(text);
    });

    // The tone is unchanged here, so this only checks the right button; the first filling of the
    // grid comes from the rebuild that follows, once every widget exists.
    setSkinTone(m_tone);
    rebuild();
    followLook(this, [this] { update(); });
}

EmojiPickerSheet::~EmojiPickerSheet() = default;

namespace {

std::weak_ptr<const EmojiCatalogue>& installedCatalogueHeld()
{
    // A weak pointer, so the catalogue is shared among open pickers and freed when its last user
    // lets go.
    static std::weak_ptr<const EmojiCatalogue> held;
    return held;
}

} // namespace

// Hands out the catalogue still in use, or reads the installed file. A failed read gives null and
// is not remembered, so the next call tries again.
std::shared_ptr<const EmojiCatalogue> EmojiPickerSheet::installedCatalogue()
{
    std::weak_ptr<const EmojiCatalogue>& held = installedCatalogueHeld();
    if (std::shared_ptr<const EmojiCatalogue> catalogue = held.lock())
        return catalogue;
    std::optional<EmojiCatalogue> loaded = EmojiCatalogue::load();
    if (!loaded)
        return nullptr;
    auto catalogue = std::make_shared<const EmojiCatalogue>(std::move(*loaded));
    held = catalogue;
    return catalogue;
}

bool EmojiPickerSheet::holdsInstalledCatalogue()
{
    return !installedCatalogueHeld().expired();
}

QSize EmojiPickerSheet::sizeHint() const
{
    return {int(8 * m::cellSide + 2 * m::sidePadding + 2 * m::sheetPadding + 20), m::sheetHeight};
}

void EmojiPickerSheet::setSkinTone(SkinTone tone)
{
    const bool changed = tone != m_tone;
    m_tone = tone;
    for (size_t i = 0; i < m_toneButtons.size(); ++i) {
        // Set on every button, not just the changed one: a click on the checked tone has already
        // toggled it off, and this turns it on again.
        m_toneButtons[i]->setChecked(skin_tones::all[i] == tone);
        m_toneButtons[i]->update();
    }
    // Saving and rebuilding are kept for a real change of tone, which redraws the grid in the new
    // forms.
    if (changed) {
        m_defaults.setString(emoji_picker_keys::skinTone, skin_tones::rawValue(tone));
        rebuild();
    }
}

void EmojiPickerSheet::setQuery(const QString& query)
{
    m_search->setText(query);
}

// Every choice ends here: from the grid, from a tone form, or by Enter in the search. The grid on
// screen is not rebuilt, so the new recent shows at the next rebuild.
void EmojiPickerSheet::choose(const QString& emoji)
{
    if (emoji.isEmpty())
        return;
    hideToneVariants();
    m_recents = recentsAfterChoosing(m_recents, emoji);
    m_defaults.setString(emoji_picker_keys::recents, encodeRecents(m_recents));
    // Comes last, when the recents are stored and nothing of the sheet is used afterwards, so a
    // listener may close it.
    Q_EMIT emojiChosen(emoji);
}

// Runs after each change of query or tone. The tone forms go first, since they were placed by a
// cell of the layout about to be replaced.
void EmojiPickerSheet::rebuild()
{
    hideToneVariants();
    m_missing->setVisible(!m_catalogue);
    const QString query = m_search->text();
    const bool searching = !searchWords(query).isEmpty();
    std::vector<EmojiGridSection> sections;
    // Without a catalogue the recents still fill a section, each with entry -1 so that no tones
    // are looked up. A search then has no sections at all and counts as no match.
    if (m_catalogue)
        sections = pickerSections(*m_catalogue, m_recents, m_tone, query);
    else if (!m_recents.isEmpty() && !searching)
        sections.push_back({recentlyUsedTitle, m_recents, QList<int>(m_recents.size(), -1)});
    const bool noMatch = searching && (sections.empty() || sections.front().emoji.isEmpty());
    m_noMatch->setText(noMatch ? QStringLiteral("No emoji match “%1”").arg(query.trimmed()) : QString());
    m_noMatch->setVisible(noMatch);
    m_scroll->setVisible(!noMatch);
    m_grid->setSections(sections);
    // The sections must be in place first, because heightForWidth counts their emoji.
    m_grid->resize(m_scroll->viewport()->width(), m_grid->heightForWidth(m_scroll->viewport()->width()));
    m_scroll->verticalScrollBar()->setValue(0);

    // One button a category; none while searching.
    for (PressButton* button : m_categoryButtons)
        button->deleteLater();
    m_categoryButtons.clear();
    m_categories->setVisible(!searching && !sections.empty());
    if (searching)
        return;
    auto* row = static_cast<QHBoxLayout*>(m_categories->layout());
    // takeAt hands over the layout item, which has to be deleted here; that does not delete the
    // button it held. Emptying the row also removes the old stretch, or one more would be added at
    // each rebuild.
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
    for (int s = 0; s < int(sections.size()); ++s) {
        const EmojiGridSection& section = sections[size_t(s)];
        // The first emoji of a group stands for it, already in the chosen tone because the
        // sections were toned when built.
        const QString face = section.title == recentlyUsedTitle ? recentsSymbol : section.emoji.value(0);
        PressButton* button = makeEmojiButton(face, section.title, m::categoryButtonSide, m_categories);
        button->setObjectName(QStringLiteral("category-%1").arg(s));
        button->setAccessibleRole(QAccessible::PageTab);
        connect(button, &QAbstractButton::clicked, this, [this, s] { showCategory(s); });
        row->addWidget(button);
        m_categoryButtons.push_back(button);
    }
    row->addStretch(1);
}

// Scrolls the section's header to the top and puts the cursor on its first cell. The number is a
// position in the current sections, which matches the buttons because rebuild makes both.
void EmojiPickerSheet::showCategory(int section)
{
    const EmojiGridLayout& layout = m_grid->gridLayout();
    if (section < 0 || section >= int(layout.headers.size()))
        return;
    m_scroll->verticalScrollBar()->setValue(int(layout.headers[size_t(section)].top()));
    m_grid->setCursor(layout.sectionStart[size_t(section)]);
    for (size_t i = 0; i < m_categoryButtons.size(); ++i)
        m_categoryButtons[i]->setSelected(int(i) == section);
}

// Opens a row of the emoji's forms by its cell and returns whether there was anything to show. Any
// row already open closes first, even when the new cell has no forms.
bool EmojiPickerSheet::showToneVariants(int cell)
{
    hideToneVariants();
    const int entryIndex = m_grid->entryAt(cell);
    // A cell outside the grid also gives -1, so past this point the cell is known to exist in the
    // layout.
    if (!m_catalogue || entryIndex < 0)
        return false;
    const EmojiEntry& entry = m_catalogue->entries[size_t(entryIndex)];
    if (entry.tones.empty())
        return false;
    // The file's own toned forms, never composed here: the plain one first.
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("toneVariants"));
    row->setAccessibleName(QStringLiteral("Skin tones of ") + entry.name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    QStringList forms{entry.emoji};
    QStringList names{entry.name};
    for (const ToneVariant& variant : entry.tones) {
        forms.append(variant.emoji);
        names.append(entry.name + QStringLiteral(": ") + variant.qualifier);
    }
    QWidget* first = nullptr;
    for (int i = 0; i < forms.size(); ++i) {
        PressButton* button = makeEmojiButton(forms[i], names[i], int(m::cellSide), row);
        button->setObjectName(QStringLiteral("toneVariant-%1").arg(i));
        connect(button, &QAbstractButton::clicked, this, [this, emoji = forms[i]] { choose(emoji); });
        layout->addWidget(button);
        if (!first)
            first = button;
    }
    m_variants = row;
    // Forms of two-person emoji run long: the row wraps to the sheet's width by scrolling if it must.
    const QSize wanted =
        row->sizeHint().boundedTo(QSize(width() - 2 * m::sheetPadding, row->sizeHint().height()));
    const QRectF cellRect = m_grid->gridLayout().cells.at(size_t(cell));
    const QPoint below = m_grid->mapTo(this, cellRect.bottomLeft().toPoint());
    // Keeps the row within the sheet's padding. The inner max stops the upper bound falling below
    // the lower one, which std::clamp does not allow.
    const int x = std::clamp(below.x(), m::sheetPadding,
                             std::max(m::sheetPadding, width() - wanted.width() - m::sheetPadding));
    // A low cell pushes the row up: in a sheet 400 high, a row 52 high under a cell ending at 380
    // sits at 348.
    const int y = std::clamp(below.y(), 0, std::max(0, height() - wanted.height()));
    row->setGeometry(QRect(QPoint(x, y), wanted));
    row->show();
    row->raise();
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

void EmojiPickerSheet::hideToneVariants()
{
    if (m_variants) {
        m_variants->hide();
        // Deferred because this can run inside the click of one of the row's own buttons, through
        // choose; the button and the emoji its handler holds must last until that click returns.
        m_variants->deleteLater();
        m_variants.clear();
        update();
    }
}

void EmojiPickerSheet::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CardLook look = ZuvCardStyle{0, true}.look();
    paintCardSurface(painter, rect(), look, scheme);
    if (m_variants) {
        const QRectF around = QRectF(m_variants->geometry());
        paintCard(painter, around, ZuvCardStyle{0, true}.look(), scheme);
    }
}

void EmojiPickerSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape clears the search, then closes the picker; it never reaches the popover.
        if (m_variants) {
            hideToneVariants();
            // The focused form is going away, so focus returns to the grid and the arrow keys
            // carry on from the same cell.
            m_grid->setFocus(Qt::OtherFocusReason);
        } else if (!m_search->text().isEmpty()) {
            m_search->clear();
            m_search->setFocus(Qt::OtherFocusReason);
        } else {
            Q_EMIT closeRequested();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sees the search field's keys before the field does. Returning true keeps a key from the field;
// with an empty grid, or no search words for Enter, the field gets it as usual.
bool EmojiPickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            if (m_grid->cellCount() > 0) {
                // The tab reason goes to focusInEvent, which decides from it whether to show the
                // focus ring.
                m_grid->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter in the search chooses the first match.
            if (!searchWords(m_search->text()).isEmpty() && m_grid->cellCount() > 0) {
                choose(m_grid->emojiAt(0));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
