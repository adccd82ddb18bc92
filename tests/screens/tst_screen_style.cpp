// The screen tests draw as the application does: its own style is in place before a test begins.
#include "kit/KitEnvironment.h"
#include "kit/KitStyle.h"
#include "kit/ZuvType.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

class ScreenStyleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theApplicationsStyleIsInPlace()
    {
        QVERIFY(qobject_cast<KitStyle*>(QApplication::style()));
        QScrollArea area;
        QCOMPARE(area.verticalScrollBar()->sizeHint().width(), kit_style::scrollBarExtent);
        // A tool tip as a person sees it, on the kit's surface in the kit's type.
        QToolTip::showText(QPoint(20, 20), QStringLiteral("Settings"));
        QWidget* tip = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("QTipLabel") && window->isVisible())
                tip = window;
        QVERIFY(tip);
        const ColorScheme scheme = KitEnvironment::shared().colorScheme();
        QCOMPARE(tip->palette().color(QPalette::ToolTipBase), kit_style::panel.resolve(scheme));
        QCOMPARE(tip->font().family(), ZuvTypeStyle::of(ZuvType::caption).font().family());
        QToolTip::hideText();
    }
};

QTEST_MAIN(ScreenStyleTest)
#include "tst_screen_style.moc"
