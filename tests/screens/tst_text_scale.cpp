// The popover at the desktop's larger text sizes: every section's texts grow with the text scale, the rows,
// buttons and cards holding them grow with them, what no longer fits scrolls, and no text is cut or lies over
// another. Pictures of every section at 1.25 and 1.5 times the normal text size, at 1 and 2 device pixels a
// point, are kept as text-scale-<section>-<scale>-<ratio>x.png.
#include "FullRoom.h"
#include "PlayTestKit.h"
#include "kit/FocusRing.h"

#include "kit/Contrast.h"
#include "kit/ZuvType.h"
#include "kit/chrome/ZuvHeaderView.h"
#include "kit/chrome/ZuvTabBar.h"
#include "screens/create/CreateView.h"
#include "screens/create/CreateWidgets.h"
#include "screens/create/EmojiPicker.h"
#include "screens/home/HomeParts.h"
#include "screens/home/HomeRules.h"
#include "screens/inbox/BasinInboxView.h"
#include "screens/inbox/InboxWidgets.h"
#include "screens/send/LauncherDrawing.h"
#include "screens/send/LauncherWidgets.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QTest>

#include <climits>
#include <cmath>

using namespace playtest;
using namespace fullroom;

namespace {

void setTextScale(qreal scale)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.textScale = scale;
    KitEnvironment::shared().setAppearance(appearance);
    QCoreApplication::processEvents();
}

QString sectionName(AppSection section)
{
    return json::rawValue(section);
}

// What a person reads in a widget: a label's text, a button's title, a field's text or placeholder.
QString shownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (const auto* picker = qobject_cast<const QComboBox*>(widget))
        return picker->currentText();
    if (const auto* text = qobject_cast<const PlayText*>(widget))
        return text->text();
    return {};
}

QString describe(const QWidget* widget)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), shownText(widget).left(40),
             widget->objectName());
}

// The widgets holding text that a person can see in `root`.
QList<QWidget*> textWidgets(QWidget* root)
{
    QList<QWidget*> result;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || widget->window() != root->window() || widget->width() <= 0 ||
            shownText(widget).trimmed().isEmpty())
            continue;
        result << widget;
    }
    return result;
}

// The scroll area whose page holds the widget, if any.
QScrollArea* scrollAreaOf(const QWidget* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent->parentWidget());
            area && parent == area->viewport())
            return area;
    return nullptr;
}

// The part of the widget a person sees, in `root`'s coordinates: its rectangle inside the scroll views
// around it.
QRect seenInRoot(const QWidget* widget, const QWidget* root)
{
    QRect rect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    for (const QScrollArea* area = scrollAreaOf(widget); area; area = scrollAreaOf(area))
        rect &= QRect(area->viewport()->mapTo(root, QPoint(0, 0)), area->viewport()->size());
    return rect;
}

// A label's text as it shows: with a buddy, "&&" shows one ampersand and a lone "&" marks the shortcut.
QString labelShows(const QLabel* label)
{
    if (!label->buddy())
        return label->text();
    QString shown = label->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return shown;
}

// A label whose text does not fit the room it was given, in width or (wrapped) in height.
QStringList cutLabels(const QList<QWidget*>& widgets)
{
    QStringList faults;
    for (QWidget* widget : widgets) {
        if (auto* picker = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(picker);
            option.currentText = picker->currentText();
            const QRect field = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                QStyle::SC_ComboBoxEditField, picker);
            const qreal width = QFontMetricsF(picker->font()).horizontalAdvance(picker->currentText());
            if (width > field.width() + 1)
                faults << QStringLiteral("%1 needs %2 wide, has %3")
                              .arg(describe(picker))
                              .arg(std::ceil(width))
                              .arg(field.width());
            continue;
        }
        if (qobject_cast<PlayText*>(widget)) {
            const int needed = widget->heightForWidth(widget->width());
            if (needed > widget->height() + 1)
                faults << QStringLiteral("%1 needs %2 high, has %3")
                              .arg(describe(widget))
                              .arg(needed)
                              .arg(widget->height());
            continue;
        }
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label)
            continue;
        const QRect room = label->contentsRect();
        // The kit's labels draw at their font's asked size, any other label at its whole-pixel size.
        const bool kitLabel = qobject_cast<ZuvLabel*>(label) != nullptr;
        const qreal scale = kitLabel ? fontSizeScale(label->font()) : 1.0;
        const QFontMetricsF metrics(label->font());
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                faults << QStringLiteral("%1 needs %2 high, has %3")
                              .arg(describe(label))
                              .arg(needed)
                              .arg(label->height());
            continue;
        }
        qreal width = 0;
        const QStringList lines = labelShows(label).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line) * scale);
        const qreal height = metrics.height() * scale * lines.size();
        if (width > room.width() + 1 || height > room.height() + 1)
            faults << QStringLiteral("%1 needs %2×%3, has %4×%5")
                          .arg(describe(label))
                          .arg(std::ceil(width))
                          .arg(std::ceil(height))
                          .arg(room.width())
                          .arg(room.height());
    }
    return faults;
}

// A text widget that reaches out of one of its parents, which clips it; scroll areas' pages are checked
// against the room the scroll bar gives instead.
QStringList clippedWidgets(const QList<QWidget*>& widgets, QWidget* root)
{
    QStringList faults;
    for (QWidget* widget : widgets) {
        QRect rect(QPoint(0, 0), widget->size());
        for (QWidget* child = widget; child != root && child->parentWidget(); child = child->parentWidget()) {
            QWidget* parent = child->parentWidget();
            rect.translate(child->pos());
            if (qobject_cast<QScrollArea*>(parent->parentWidget()) &&
                parent == static_cast<QScrollArea*>(parent->parentWidget())->viewport())
                break;
            if (!parent->rect().adjusted(-1, -1, 1, 1).contains(rect)) {
                faults << QStringLiteral("%1 at %2,%3 %4×%5 is cut by %6")
                              .arg(describe(widget))
                              .arg(rect.x())
                              .arg(rect.y())
                              .arg(rect.width())
                              .arg(rect.height())
                              .arg(describe(parent));
                break;
            }
        }
    }
    return faults;
}

enum class ScrolledPages { apart, withTheRest };

// Two text widgets, neither inside the other, that share pixels a person sees. Content of a scroll view
// passes under what stays put around it while it scrolls (`apart`); scrolled to its end, nothing may lie
// over it (`withTheRest`).
QStringList overlappingWidgets(const QList<QWidget*>& widgets, QWidget* root, ScrolledPages pages)
{
    QStringList faults;
    for (qsizetype i = 0; i < widgets.size(); ++i)
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            QWidget* a = widgets[i];
            QWidget* b = widgets[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (pages == ScrolledPages::apart && scrollAreaOf(a) != scrollAreaOf(b))
                continue;
            if (seenInRoot(a, root).intersects(seenInRoot(b, root)))
                faults << describe(a) + QStringLiteral(" lies over ") + describe(b);
        }
    return faults;
}

// A scroll area whose page is longer than the scroll bar lets a person reach.
QStringList unreachablePages(QWidget* root)
{
    QStringList faults;
    for (auto* area : root->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(root) || !area->widget())
            continue;
        const int reach = area->viewport()->height() + area->verticalScrollBar()->maximum();
        if (area->widget()->height() > reach + 1)
            faults << QStringLiteral("%1's page is %2 high, the scroll bar reaches %3")
                          .arg(area->objectName())
                          .arg(area->widget()->height())
                          .arg(reach);
    }
    return faults;
}

QList<QScrollArea*> scrollingAreas(QWidget* root)
{
    QList<QScrollArea*> areas;
    for (auto* area : root->findChildren<QScrollArea*>())
        if (area->isVisibleTo(root) && area->verticalScrollBar()->maximum() > 0)
            areas << area;
    return areas;
}

// Scrolls every scroll view that has more to show to its end; false when none has.
bool scrollToTheEnd(QWidget* root)
{
    const QList<QScrollArea*> areas = scrollingAreas(root);
    for (QScrollArea* area : areas)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    return !areas.isEmpty();
}

void scrollToTheTop(QWidget* root)
{
    for (QScrollArea* area : scrollingAreas(root))
        area->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
}

QStringList textFaults(QWidget* root)
{
    const QList<QWidget*> widgets = textWidgets(root);
    QStringList faults = cutLabels(widgets) + clippedWidgets(widgets, root) +
                         overlappingWidgets(widgets, root, ScrolledPages::apart) + unreachablePages(root);
    // Each scroll view at its end: its last texts come out from under whatever stays put below it.
    if (scrollToTheEnd(root)) {
        for (const QString& fault : overlappingWidgets(textWidgets(root), root, ScrolledPages::withTheRest))
            faults << QStringLiteral("scrolled to the end: ") + fault;
        scrollToTheTop(root);
    }
    return faults;
}

// Every visible label is in a type step at least as large as the smallest step at this scale.
QStringList smallLabels(QWidget* root, qreal scale)
{
    QStringList faults;
    const int smallest = int(std::lround(scaledTypeSize(ZuvType::micro, scale)));
    for (QWidget* widget : textWidgets(root))
        if (qobject_cast<QLabel*>(widget) && widget->font().pixelSize() < smallest)
            faults << QStringLiteral("%1 is %2 px").arg(describe(widget)).arg(widget->font().pixelSize());
    return faults;
}

// A menu row as drawn: its symbol and its words (the ink apart from the row's own fill, in runs of columns
// split by a gap), their heights in pixels, the row's fill and the colour of its words that stands out most.
struct DrawnRow
{
    int symbolHeight = 0;
    int textHeight = 0;
    QColor fill;
    QColor text;
    QColor symbolFill; // what the symbol lies on, at its run's leading edge (a checked row's frame)
    QColor symbol;     // the symbol's colour that stands out most from that
};

DrawnRow drawnRow(const QImage& picture, const QRect& row)
{
    DrawnRow drawn;
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels =
        QRectF(QPointF(row.topLeft()) * ratio, QSizeF(row.size()) * ratio).toRect() & picture.rect();
    // The fill: at the row's middle, near its trailing end, past any words.
    drawn.fill = picture.pixelColor(pixels.right() - int(4 * ratio), pixels.center().y());
    const auto inked = [&](int x, int y) {
        return contrast::ratio(picture.pixelColor(x, y), drawn.fill) > 1.5;
    };
    // Runs of inked columns; a run ends after a gap wider than a point and a half.
    struct Run
    {
        int left = 0, right = 0, top = INT_MAX, bottom = -1;
    };
    QList<Run> runs;
    int gap = 0;
    // Clear of the row's rounded ends, where a highlight's corners show the panel.
    for (int x = pixels.left() + int(2 * ratio); x <= pixels.right() - int(8 * ratio); ++x) {
        int top = INT_MAX, bottom = -1;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            if (inked(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (bottom < 0) {
            ++gap;
            continue;
        }
        if (runs.isEmpty() || gap > 1.5 * ratio)
            runs.append({x, x, top, bottom});
        Run& run = runs.last();
        run.right = x;
        run.top = std::min(run.top, top);
        run.bottom = std::max(run.bottom, bottom);
        gap = 0;
    }
    if (runs.size() < 2)
        return drawn;
    const Run& symbol = runs.first();
    drawn.symbolHeight = symbol.bottom - symbol.top + 1;
    drawn.symbolFill = picture.pixelColor(symbol.left + int(ratio), (symbol.top + symbol.bottom) / 2);
    qreal most = 0;
    for (int x = symbol.left; x <= symbol.right; ++x)
        for (int y = symbol.top; y <= symbol.bottom; ++y)
            if (const qreal r = contrast::ratio(picture.pixelColor(x, y), drawn.symbolFill); r > most) {
                most = r;
                drawn.symbol = picture.pixelColor(x, y);
            }
    int top = INT_MAX, bottom = -1;
    qreal best = 0;
    for (qsizetype i = 1; i < runs.size(); ++i) {
        top = std::min(top, runs[i].top);
        bottom = std::max(bottom, runs[i].bottom);
        for (int x = runs[i].left; x <= runs[i].right; ++x)
            for (int y = runs[i].top; y <= runs[i].bottom; ++y)
                if (const qreal r = contrast::ratio(picture.pixelColor(x, y), drawn.fill); r > best) {
                    best = r;
                    drawn.text = picture.pixelColor(x, y);
                }
    }
    drawn.textHeight = bottom - top + 1;
    return drawn;
}

} // namespace

class TextScaleTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computer> computer;
    std::unique_ptr<PlayScreen> screen;

    void showSection(AppSection section)
    {
        computer->model->setSelectedSection(section);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        setLook(ColorScheme::light);
        computer = startedWithFullRoom();
        screen = std::make_unique<PlayScreen>(*computer->model, *computer);
        QVERIFY(QTest::qWaitForWindowExposed(screen->root.get()));
        QVERIFY(QDir().mkpath(artifactDir()));
    }

    void cleanupTestCase()
    {
        setTextScale(1);
        screen.reset();
        computer.reset();
    }

    void cleanup() { setTextScale(1); }

    void eachSectionIsWholeAtALargerTextSize_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("ratio");
        for (const AppSection section : {AppSection::home, AppSection::send, AppSection::create,
                                         AppSection::inbox, AppSection::play, AppSection::pair})
            for (const qreal scale : {1.0, 1.25, 1.5})
                for (const qreal ratio : {1.0, 2.0})
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1 %2 %3x").arg(sectionName(section)).arg(scale).arg(ratio)))
                        << section << scale << ratio;
    }

    void eachSectionIsWholeAtALargerTextSize()
    {
        QFETCH(AppSection, section);
        QFETCH(qreal, scale);
        QFETCH(qreal, ratio);
        setTextScale(scale);
        showSection(section);
        QWidget* root = screen->root.get();
        QVERIFY(pictureAt(root, ratio)
                    .save(artifactDir() + QStringLiteral("/text-scale-%1-%2-%3x.png")
                                              .arg(sectionName(section))
                                              .arg(scale)
                                              .arg(ratio)));
        const QStringList small = smallLabels(root, scale);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));
        const QStringList faults = textFaults(root);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // And the rest of a section that scrolls, at its end.
        if (scrollToTheEnd(root)) {
            QVERIFY(pictureAt(root, ratio)
                        .save(artifactDir() + QStringLiteral("/text-scale-%1-%2-%3x-end.png")
                                                  .arg(sectionName(section))
                                                  .arg(scale)
                                                  .arg(ratio)));
            scrollToTheTop(root);
        }
    }

    void paintedTextsShowWhole_data()
    {
        QTest::addColumn<qreal>("scale");
        for (const qreal scale : {1.0, 1.25, 1.5})
            QTest::newRow(qPrintable(QString::number(scale))) << scale;
    }

    // The texts the sections paint themselves, laid out as the popover lays them out: each shows whole (no
    // ellipsis, no word left out) inside the shape that holds it.
    void paintedTextsShowWhole()
    {
        QFETCH(qreal, scale);
        setTextScale(scale);
        const qreal contentWidth = popoverSize.width() - 2 * 14;

        // The send section's tiles: every phrase whole, inside its tile, which grows to hold it.
        // At the width the section gives its tiles.
        showSection(AppSection::send);
        const auto* shownTile = visible<DefinitionTileButton>(screen->root.get(), QString());
        QVERIFY(shownTile);
        const qreal width = shownTile->width();
        for (const RorazodovDefinition& definition : RorazodovDefinition::defaults()) {
            for (const std::optional<QString>& creator :
                 {std::optional<QString>(), std::optional<QString>(me)}) {
                DefinitionTileFace face;
                face.text = definition.text;
                face.creator = creator;
                const QRectF tile(0, 0, width, definitionTileHeight(width, face));
                const DefinitionTileLayout layout = definitionTileLayout(tile, face);
                QCOMPARE(QString(layout.lines.lines.join(QString())).remove(QLatin1Char(' ')),
                         QString(definition.text).remove(QLatin1Char(' ')));
                QVERIFY2(tile.contains(layout.text), qPrintable(definition.text));
                if (layout.creator)
                    QVERIFY2(tile.contains(*layout.creator), qPrintable(definition.text));
            }
        }

        // The home section's daily note, for each stage of the day's question.
        DailyZuvState state;
        state.prompt = {QStringLiteral("p"), QStringLiteral("Tea or coffee?"), {}};
        QList<DailyZuvState> stages{state};
        state.ownChoiceID = QStringLiteral("a");
        stages << state;
        state.partnerResponded = true;
        stages << state;
        state.revealedAnswers =
            QList<DailyZuvAnswer>{{me, QStringLiteral("a")}, {partner, QStringLiteral("b")}};
        stages << state;
        for (const DailyZuvState& stage : stages) {
            const QString text = daily_note::text(stage, QStringLiteral("sam"));
            QVERIFY2(!noteLayout(text).text.cut, qPrintable(text));
        }

        // The tab bar: each tab's symbol and title inside its tab, the title as wide as its word.
        const QRectF bar(0, 0, contentWidth, ZuvTabBarDrawing::barHeight());
        for (const ZuvTab tab : allZuvTabs) {
            const TabLayout layout = ZuvTabBarDrawing::tabLayout(bar, tab, TabBarContent{});
            QVERIFY2(layout.tab.contains(layout.icon), qPrintable(zuvTabTitle(tab)));
            QVERIFY2(layout.tab.contains(layout.title), qPrintable(zuvTabTitle(tab)));
            const TextMetrics title(ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold).font());
            QVERIFY(title.horizontalAdvance(zuvTabTitle(tab)) <= layout.title.width());
            QVERIFY(title.height() <= layout.title.height());
        }

        // The header's word mark whole beside the credits and the gear.
        const HeaderLayout header =
            ZuvHeader::layout(HeaderContent{}, QSizeF(contentWidth, ZuvHeader::height()));
        QVERIFY(TextMetrics(ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded).font())
                    .horizontalAdvance(ZuvHeader::wordMark()) <= header.wordMark.width() + 0.5);
    }

    // An overlay open when the text size changes (the emoji picker over create) grows with it too.
    void anOpenOverlayGrowsWithTheText()
    {
        showSection(AppSection::create);
        auto* view = visible<CreateView>(screen->root.get(), QStringLiteral("createSection"));
        QVERIFY(view);
        QTest::mouseClick(view->emojiField(), Qt::LeftButton, {}, view->emojiField()->rect().center());
        QPointer<EmojiPickerSheet> picker = view->emojiPicker();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isVisible());
        setTextScale(1.5);
        QVERIFY(pictureAt(screen->root.get(), 1)
                    .save(artifactDir() + QStringLiteral("/text-scale-create-picker-1.5-1x.png")));
        const QStringList small = smallLabels(picker, 1.5);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));
        const QStringList faults = textFaults(picker);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QTest::keyClick(picker, Qt::Key_Escape);
        QTRY_VERIFY(!view->emojiPicker());
    }

    // The play section's machine style menu at 1.5 times the text: its symbols grow with the words beside
    // them, and the checked row's words and symbol read on what lies under them, at rest and under the
    // pointer, in either look. Measured in its pictures at 1x and 2x.
    void thePlayStyleMenuGrowsAndReadsAtLargeText_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 2.0})
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                QTest::addRow("%s %gx", scheme == ColorScheme::light ? "light" : "dark", ratio)
                    << scheme << ratio;
    }
    void thePlayStyleMenuGrowsAndReadsAtLargeText()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, ratio);
        setLook(scheme);
        const auto lightAgain = qScopeGuard([] { setLook(ColorScheme::light); });
        showSection(AppSection::play);
        QMap<qreal, DrawnRow> plain; // an unchecked row at each scale
        for (const qreal scale : {1.0, 1.5}) {
            setTextScale(scale);
            PlayView* view = screen->view();
            QVERIFY(view);
            screen->scrollTo(view->styleButton());
            QTest::mouseClick(view->styleButton(), Qt::LeftButton, {}, view->styleButton()->rect().center());
            QMenu* menu = view->styleMenu();
            QTRY_VERIFY(menu->isVisible());
            QAction* checked = nullptr;
            QAction* unchecked = nullptr;
            for (QAction* action : menu->actions())
                (action->isChecked() ? checked : unchecked) = action;
            QVERIFY(checked && unchecked);
            for (const bool hovered : {false, true}) {
                menu->setActiveAction(hovered ? checked : nullptr);
                const QImage picture = pictureAt(menu, ratio);
                QVERIFY(
                    picture.save(artifactDir() + QStringLiteral("/text-scale-play-style-menu-%1-%2%3-%4x.png")
                                                     .arg(scale)
                                                     .arg(scheme == ColorScheme::light ? "light" : "dark")
                                                     .arg(hovered ? "-hovered" : "")
                                                     .arg(ratio)));
                const DrawnRow row = drawnRow(picture, menu->actionGeometry(checked));
                const QString at = QStringLiteral(" at %1%2").arg(scale).arg(hovered ? ", hovered" : "");
                QVERIFY2(contrast::ratio(row.text, row.fill) >= contrast::textMinimum,
                         qPrintable(row.text.name() + QStringLiteral(" on ") + row.fill.name() + at));
                QVERIFY2(contrast::ratio(row.symbol, row.symbolFill) >= contrast::largeTextMinimum,
                         qPrintable(row.symbol.name() + QStringLiteral(" on ") + row.symbolFill.name() + at));
                if (!hovered)
                    plain[scale] = drawnRow(picture, menu->actionGeometry(unchecked));
            }
            menu->hide();
        }
        // The symbol about as tall as the words, and grown with them.
        const DrawnRow normal = plain[1.0];
        const DrawnRow large = plain[1.5];
        QVERIFY(normal.symbolHeight > 0 && normal.textHeight > 0);
        const QString sizes = QStringLiteral("symbol %1 to %2, words %3 to %4")
                                  .arg(normal.symbolHeight)
                                  .arg(large.symbolHeight)
                                  .arg(normal.textHeight)
                                  .arg(large.textHeight);
        QVERIFY2(large.symbolHeight >= 0.8 * large.textHeight, qPrintable(sizes));
        QVERIFY2(qreal(large.symbolHeight) / normal.symbolHeight >=
                     0.9 * qreal(large.textHeight) / normal.textHeight,
                 qPrintable(sizes));
    }

    // The reveal card open over the inbox when the text size changes: laid out again, its phrase whole.
    void anOpenRevealCardGrowsWithTheText()
    {
        showSection(AppSection::inbox);
        auto* inbox = visible<BasinInboxView>(screen->root.get(), QStringLiteral("inboxView"));
        QVERIFY(inbox);
        const QList<RorazodovMessage> sealed = computer->model->unreadMessages();
        QVERIFY(!sealed.isEmpty());
        inbox->crack(sealed.first(), QPointF(inbox->width() / 2.0, inbox->height() / 2.0));
        QPointer<RevealCard> card = inbox->revealCard();
        QVERIFY(card);
        const QSize before = card->size();
        setTextScale(1.5);
        QTRY_VERIFY(card->height() > before.height());
        QTRY_VERIFY(inbox->overlays()->isSettled(card));
        QVERIFY(pictureAt(screen->root.get(), 1)
                    .save(artifactDir() + QStringLiteral("/text-scale-inbox-reveal-1.5-1x.png")));
        // The card, grown, still shows whole inside the popover.
        const QRectF shown = card->cardRect().translated(card->mapTo(screen->root.get(), QPoint(0, 0)));
        QVERIFY(QRectF(screen->root->rect()).contains(shown));
        inbox->closeReveal();
        QTRY_VERIFY(!inbox->revealCard());
    }

    void aChangeOfTextSizeLaysTheOpenPopoverOutAgain_data()
    {
        QTest::addColumn<AppSection>("section");
        for (const AppSection section : {AppSection::home, AppSection::send, AppSection::create,
                                         AppSection::inbox, AppSection::play, AppSection::pair})
            QTest::newRow(qPrintable(sectionName(section))) << section;
    }

    // The desktop's text size changes while the popover is open on a section: the texts grow where they
    // are, the controls holding them grow, and the section is whole again without being rebuilt.
    void aChangeOfTextSizeLaysTheOpenPopoverOutAgain()
    {
        QFETCH(AppSection, section);
        showSection(section);
        QWidget* root = screen->root.get();
        const QList<QWidget*> texts = textWidgets(root);
        QHash<QWidget*, int> before;
        for (QWidget* widget : root->findChildren<QWidget*>())
            if (widget->isVisibleTo(root))
                before.insert(widget, widget->height());
        // A focus ring's frame follows its control wherever it goes, and is no part of the section.
        const auto sectionWidgets = [root] {
            QList<QWidget*> widgets = root->findChildren<QWidget*>();
            widgets.removeIf(
                [](QWidget* widget) { return qobject_cast<FocusRingFrame*>(widget) != nullptr; });
            return widgets;
        };
        const QList<QWidget*> built = sectionWidgets();

        setTextScale(1.5);
        // Laid out again, not built again.
        QCOMPARE(sectionWidgets(), built);
        for (QWidget* widget : texts)
            QVERIFY2(widget->height() >= before.value(widget), qPrintable(describe(widget)));
        int grown = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            grown += it.key()->height() > it.value() ? 1 : 0;
        QVERIFY2(grown > 0, "nothing grew");
        const QStringList small = smallLabels(root, 1.5);
        QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));
        const QStringList faults = textFaults(root);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(pictureAt(root, 1).save(
            artifactDir() + QStringLiteral("/text-scale-changed-open-%1-1x.png").arg(sectionName(section))));
    }
};

QTEST_MAIN(TextScaleTest)
#include "tst_text_scale.moc"
