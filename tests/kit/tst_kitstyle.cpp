// The toolkit's own controls in the kit's look: slim scroll bars without arrow buttons, rounded pickers
// whose lists highlight in the kit's coral, menus and tool tips on the kit's raised surface in its font, in
// the light and the dark look. Pictures of each, under the toolkit's Fusion style and under the kit's, go to
// the artifact folder.
#include "KitTestSupport.h"

#include "kit/Contrast.h"
#include "kit/KitEnvironment.h"
#include "kit/KitStyle.h"
#include "kit/ZuvType.h"
#include "kit/controls/ControlLook.h"
#include "kit/controls/ScrollArea.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

using namespace kittest;

namespace {

QColor token(const AdaptiveColor& color, ColorScheme scheme)
{
    return color.resolve(scheme);
}

void setScheme(ColorScheme scheme)
{
    SystemAppearance appearance;
    appearance.colorScheme = scheme;
    KitEnvironment::shared().setAppearance(appearance);
}

// One picture of a scroll bar, a picker, a menu with its second row selected and a tool tip panel, side by
// side, as `style` draws them.
QImage gallery(QStyle* style, ColorScheme scheme)
{
    setScheme(scheme);
    const QColor background = token(ZuvColor::ground, scheme);
    QImage picture(QSize(440, 140), QImage::Format_ARGB32_Premultiplied);
    picture.fill(background);

    QScrollBar bar(Qt::Vertical);
    bar.setStyle(style);
    bar.setRange(0, 100);
    bar.setPageStep(50);
    bar.setValue(30);
    bar.resize(style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar), 120);
    bar.render(&picture, QPoint(10, 10), QRegion(), QWidget::DrawChildren);

    QComboBox picker;
    picker.setStyle(style);
    picker.addItems({QStringLiteral("Dot beside the heart"), QStringLiteral("Two hearts")});
    followLookInControl(&picker);
    picker.resize(170, 28);
    picker.render(&picture, QPoint(40, 10), QRegion(), QWidget::DrawChildren);

    QMenu menu;
    menu.setStyle(style);
    menu.addAction(QStringLiteral("Copy invite link"));
    QAction* mail = menu.addAction(QStringLiteral("Send by e-mail"));
    menu.setActiveAction(mail);
    menu.resize(menu.sizeHint());
    menu.render(&picture, QPoint(230, 10), QRegion(), QWidget::DrawChildren);

    QPainter painter(&picture);
    QStyleOption tip;
    tip.rect = QRect(40, 60, 170, 30);
    tip.palette = QToolTip::palette();
    style->drawPrimitive(QStyle::PE_PanelTipLabel, &tip, &painter);
    painter.setPen(QToolTip::palette().color(QPalette::ToolTipText));
    painter.setFont(QToolTip::font());
    painter.drawText(tip.rect, Qt::AlignCenter, QStringLiteral("Sound of the machine"));
    return picture;
}

} // namespace

class KitStyleTest : public QObject
{
    Q_OBJECT

private:
    QStyle* m_kit = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        kit_style::install();
        m_kit = QApplication::style();
        QVERIFY(qobject_cast<KitStyle*>(m_kit));
    }

    void cleanup() { setScheme(ColorScheme::light); }

    void scrollBarsHaveNoArrowButtons_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("handleTop");
        // 200 points long, half of it in view: a 100-point handle that travels the other 100.
        QTest::newRow("at the top") << 0 << 0;
        QTest::newRow("halfway") << 50 << 50;
        QTest::newRow("at the end") << 100 << 100;
    }

    void scrollBarsHaveNoArrowButtons()
    {
        QFETCH(int, value);
        QFETCH(int, handleTop);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(100);
        bar.setValue(value);
        bar.resize(kit_style::scrollBarExtent, 200);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 100;
        option.pageStep = 100;
        option.sliderPosition = value;
        option.sliderValue = value;
        const auto rect = [&](QStyle::SubControl part) {
            return m_kit->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
        };
        QVERIFY(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
        QVERIFY(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
        QCOMPARE(rect(QStyle::SC_ScrollBarGroove), bar.rect());
        QCOMPARE(rect(QStyle::SC_ScrollBarSlider), QRect(0, handleTop, kit_style::scrollBarExtent, 100));
        QCOMPARE(m_kit->pixelMetric(QStyle::PM_ScrollBarExtent), kit_style::scrollBarExtent);

        // Drawn: the handle in the kit's handle colour, nothing where the arrows were.
        const QImage image = renderAlone(bar);
        const QColor handle = token(scroll_bar_colors::handle, ColorScheme::light);
        QVERIFY2(near(image.pixelColor(4, handleTop + 50), handle, 2),
                 qPrintable(describe(image.pixelColor(4, handleTop + 50))));
        const int farEnd = handleTop == 0 ? 198 : 1;
        QCOMPARE(qAlpha(image.pixel(4, farEnd)), 0);
    }

    // A scroll view's page keeps the view's whole width when it comes to scroll: the bar stands over the
    // page's right edge, above it, instead of narrowing it.
    void aScrollViewsBarStandsOverItsPage()
    {
        TransparentScrollArea area;
        auto* page = new QWidget;
        page->setMinimumHeight(150);
        area.setPage(page);
        area.resize(200, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* bar = area.verticalScrollBar();
        QVERIFY(!bar->isVisible());
        QCOMPARE(page->width(), 200);

        area.resize(200, 100);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(area.viewport()->width(), 200);
        QCOMPARE(page->width(), 200);
        const QRect barInArea(bar->mapTo(&area, QPoint()), bar->size());
        QCOMPARE(barInArea.right(), 199);
        QCOMPARE(barInArea.width(), kit_style::scrollBarExtent);
        // Above the page: the area's topmost child where the bar is, is the bar.
        QCOMPARE(area.childAt(barInArea.center()), bar);
    }

    void pickersAreRoundedAndTheirListsHighlightInCoral_data() { addSchemeRows(); }

    void pickersAreRoundedAndTheirListsHighlightInCoral()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        QComboBox picker;
        picker.addItems({QStringLiteral("One"), QStringLiteral("Two")});
        followLookInControl(&picker);
        picker.resize(160, 28);
        const QImage image = renderAlone(picker);
        // Rounded: the very corner is left clear, the middle of the left edge is filled.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(2, 14)) > 0);
        const QColor fill = token(control_colors::quietFill, scheme);
        QVERIFY2(near(image.pixelColor(3, 14), fill, 4), qPrintable(describe(image.pixelColor(3, 14))));

        // The list opens in a window of its own, in the kit's colours and font.
        QAbstractItemView* list = picker.view();
        QCOMPARE(list->palette().color(QPalette::Highlight), token(kit_style::highlight, scheme));
        QCOMPARE(list->palette().color(QPalette::Base), token(kit_style::panel, scheme));
        QCOMPARE(list->font().family(), ZuvTypeStyle::of(ZuvType::label).font().family());
        // A selected row is drawn in the deepened coral, not in the toolkit's blue, and its white words read
        // on it.
        QStyleOptionViewItem row;
        row.rect = QRect(0, 0, 160, 24);
        row.state = QStyle::State_Selected | QStyle::State_Enabled;
        QImage rowImage(row.rect.size(), QImage::Format_ARGB32_Premultiplied);
        rowImage.fill(Qt::transparent);
        {
            QPainter painter(&rowImage);
            m_kit->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, &painter, list);
        }
        QVERIFY(near(rowImage.pixelColor(80, 12), token(kit_style::highlight, scheme), 2));
        QVERIFY(contrast::ratio(token(kit_style::highlightedText, scheme), rowImage.pixelColor(80, 12)) >=
                contrast::textMinimum);
    }

    void menusAndToolTipsSitOnTheKitsSurface_data() { addSchemeRows(); }

    void menusAndToolTipsSitOnTheKitsSurface()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        const QColor panel = token(kit_style::panel, scheme);
        // Tool tips: the kit's surface and ink, not the toolkit's yellow.
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), panel);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), token(kit_style::text, scheme));
        QCOMPARE(QToolTip::font().family(), ZuvTypeStyle::of(ZuvType::caption).font().family());
        QStyleOption tip;
        tip.rect = QRect(0, 0, 120, 30);
        QImage tipImage(tip.rect.size(), QImage::Format_ARGB32_Premultiplied);
        tipImage.fill(Qt::transparent);
        {
            QPainter painter(&tipImage);
            m_kit->drawPrimitive(QStyle::PE_PanelTipLabel, &tip, &painter);
        }
        QVERIFY(near(tipImage.pixelColor(60, 15), panel, 2));
        QVERIFY(near(tipImage.pixelColor(60, 0), token(kit_style::edge, scheme), 40));

        // Menus: the same surface, the kit's font, the selected row in the deepened coral.
        QMenu menu;
        menu.addAction(QStringLiteral("Copy invite link"));
        QAction* second = menu.addAction(QStringLiteral("Send by e-mail"));
        menu.ensurePolished();
        QCOMPARE(menu.font().family(), ZuvTypeStyle::of(ZuvType::label).font().family());
        menu.setActiveAction(second);
        menu.resize(menu.sizeHint());
        const QImage image = renderAlone(menu);
        const QRect secondRow = menu.actionGeometry(second);
        const QRect firstRow = menu.actionGeometry(menu.actions().first());
        QVERIFY2(near(image.pixelColor(secondRow.left() + 3, secondRow.center().y()),
                      token(kit_style::highlight, scheme), 2),
                 qPrintable(describe(image.pixelColor(secondRow.left() + 3, secondRow.center().y()))));
        QVERIFY2(near(image.pixelColor(firstRow.left() + 3, firstRow.center().y()), panel, 2),
                 qPrintable(describe(image.pixelColor(firstRow.left() + 3, firstRow.center().y()))));
    }

    void picturesBeforeAndAfter()
    {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            QVERIFY(saveArtifact(gallery(fusion.get(), scheme),
                                 QStringLiteral("style-toolkit-%1.png").arg(schemeName(scheme))));
            QVERIFY(saveArtifact(gallery(m_kit, scheme),
                                 QStringLiteral("style-kit-%1.png").arg(schemeName(scheme))));
        }
    }
};

QTEST_MAIN(KitStyleTest)
#include "tst_kitstyle.moc"
