#pragma once

// What the screen tests share: a popover of the real size showing one computer's model, widgets found by
// object name among those a person can see, and pictures of the popover in both looks.

#include "ArtifactFolder.h"

#include "ModelTestKit.h"

#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "screens/pair/PairView.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <memory>

namespace screentest {

inline constexpr QSize popoverSize{390, 570};

inline QString artifactDir()
{
    return artifactFolder(QStringLiteral("screens"));
}

inline void setLook(ColorScheme scheme)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.colorScheme = scheme;
    // Motion reduced: overlays arrive with a short fade, so pictures and clicks need not wait for springs.
    appearance.reduceMotion = true;
    KitEnvironment::shared().setAppearance(appearance);
}

// The widget of a type with an object name that a person can see in `root` (content being replaced stays
// around, hidden, until the event loop deletes it).
template <class T> T* visible(QWidget* root, const QString& name)
{
    for (T* widget : root->findChildren<T*>(name))
        if (widget->isVisibleTo(root) && widget->window() == root->window())
            return widget;
    return nullptr;
}

// Clicks a visible, enabled button by name; false when there is none.
inline bool click(QWidget* root, const QString& name)
{
    QAbstractButton* button = visible<QAbstractButton>(root, name);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

// The widget and its children as the window shows them, at a pixel ratio.
inline QImage pictureAt(QWidget* widget, qreal ratio)
{
    QImage image(int(std::ceil(widget->width() * ratio)), int(std::ceil(widget->height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

// Saves the popover in the light and the dark look as screens/<name>-light.png and -dark.png.
inline void snapshot(QWidget* root, const QString& name)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        setLook(scheme);
        QCoreApplication::processEvents();
        const QImage picture = root->grab().toImage();
        const QString suffix =
            scheme == ColorScheme::light ? QStringLiteral("-light") : QStringLiteral("-dark");
        QVERIFY(picture.save(artifactDir() + QLatin1Char('/') + name + suffix + QStringLiteral(".png")));
    }
    setLook(ColorScheme::light);
    QCoreApplication::processEvents();
}

// A frame clock whose time only moves when the test says so.
struct FrameTime
{
    double time = 100;
    FrameClock clock;

    FrameTime()
    {
        clock.setTimeSource([this] { return time; });
        clock.setManual(true);
    }
    // Frames at 60 a second for a while, each delivered and painted.
    void run(double seconds, double dt = 1.0 / 60)
    {
        const double end = time + seconds;
        while (time + 1e-9 < end) {
            time = std::min(end, time + dt);
            clock.advance();
        }
        QCoreApplication::processEvents();
    }
};

// One computer's popover, showing the pair section under the application's own header (the tab bar hides
// there), so the pictures and the room left for the content are the application's.
struct Popover
{
    explicit Popover(AppModel& appModel) : model(appModel)
    {
        model.setSelectedSection(AppSection::pair);
        PopoverRoot::Parts parts = standardPopoverParts();
        // The file dialog answers with the photo the test chose.
        parts.context.pickFile = [this](const SectionContext::FileRequest&, QWidget*) { return pickedPhoto; };
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(popoverSize);
        root->show();
        root->activateWindow();
        if (!QTest::qWaitForWindowActive(root.get()))
            qWarning("the popover did not become the active window");
    }

    // The pair section's view, brought back when the model moved to another section.
    PairView* view()
    {
        if (model.selectedSection() != AppSection::pair)
            model.setSelectedSection(AppSection::pair);
        return visible<PairView>(root.get(), QStringLiteral("pairView"));
    }
    template <class T = QWidget> T* find(const QString& name) { return visible<T>(root.get(), name); }
    bool click(const QString& name) { return screentest::click(root.get(), name); }
    QString text(const QString& name)
    {
        QLabel* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
    // Whether the section's content is longer than the room it has: its scroll bar shows.
    bool contentScrolls()
    {
        auto* area = find<QScrollArea>(QStringLiteral("pairContent"));
        return area && area->verticalScrollBar()->isVisibleTo(area) &&
               area->verticalScrollBar()->maximum() > 0;
    }
    bool overlaySettled(const QString& name)
    {
        QWidget* content = find(name);
        return content && view()->overlays()->isSettled(content);
    }

    AppModel& model;
    std::unique_ptr<PopoverRoot> root;
    std::optional<QString> pickedPhoto;
};

} // namespace screentest
