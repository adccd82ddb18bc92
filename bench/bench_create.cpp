// The create section's costs the person feels: opening the emoji picker cold (the Unicode list read and
// parsed, no emoji drawn before, the first frame rendered), one frame of scrolling the picker warm, and a key
// typed into a 32,767-character phrase (the field's edit, the counter and preview brought up to date, and the
// frame drawn). Every frame is drawn as the popover shows it, at 2 device pixels a point. Targets: the cold
// open under 150 ms, a scrolled frame under 4 ms, the key under 16 ms.
#include "BenchGuiMain.h"
#include "BenchModel.h"

#include "domain/preferences/KeyValueStore.h"
#include "kit/ImageCache.h"
#include "screens/create/CreateView.h"
#include "screens/create/CreateWidgets.h"
#include "screens/create/EmojiPicker.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"

#include <QImage>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr QSize popover(390, 570);
constexpr qreal retina = 2;

QImage frameImage(const QSize& size)
{
    QImage image(size * retina, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(retina);
    return image;
}

// A paired computer offline, the popover open on the create section.
struct CreateFrame : BenchModel::OfflineModel
{
    CreateFrame()
    {
        start(std::make_unique<InMemoryStateStore>(BenchModel::stateWithMessages(4)),
              BenchModel::unreachableServer());
        model->setSelectedSection(AppSection::create);
        root = std::make_unique<PopoverRoot>(*model, standardPopoverParts());
        root->resize(popover);
        root->show();
        root->popoverShown();
        QCoreApplication::processEvents();
        view = root->findChild<CreateView*>();
    }

    void render() { root->render(&image, QPoint(), {}, QWidget::DrawChildren); }

    std::unique_ptr<PopoverRoot> root;
    CreateView* view = nullptr;
    QImage image = frameImage(popover);
};

void BM_EmojiPickerOpenCold(benchmark::State& state)
{
    MemoryKeyValueStore defaults;
    QImage image = frameImage(QSize(popover.width(), emoji_picker_metrics::sheetHeight));
    for (auto _ : state) {
        // Nothing read or drawn before: the list from the file, every emoji rendered anew.
        ImageCache::clearAll();
        std::optional<EmojiCatalogue> catalogue = EmojiCatalogue::load();
        if (!catalogue) {
            state.SkipWithError("the emoji list is not installed");
            return;
        }
        EmojiPickerSheet sheet(std::make_shared<const EmojiCatalogue>(std::move(*catalogue)), defaults,
                               nullptr);
        sheet.resize(image.size() / retina);
        sheet.show();
        sheet.render(&image, QPoint(), {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_EmojiPickerOpenCold)->Unit(benchmark::kMillisecond);

void BM_EmojiPickerScrollFrame(benchmark::State& state)
{
    MemoryKeyValueStore defaults;
    EmojiPickerSheet sheet(EmojiPickerSheet::installedCatalogue(), defaults, nullptr);
    if (!EmojiPickerSheet::installedCatalogue()) {
        state.SkipWithError("the emoji list is not installed");
        return;
    }
    QImage image = frameImage(QSize(popover.width(), emoji_picker_metrics::sheetHeight));
    sheet.resize(image.size() / retina);
    sheet.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = sheet.scroller()->verticalScrollBar();
    // Warm: every emoji once drawn, as after the first scroll through.
    for (int value = 0; value <= bar->maximum(); value += sheet.scroller()->viewport()->height()) {
        bar->setValue(value);
        sheet.scroller()->viewport()->render(&image, QPoint(), {}, QWidget::DrawChildren);
    }
    int value = 0;
    for (auto _ : state) {
        // One frame of a scroll: 12 points further, the viewport drawn.
        value = (value + 12) % std::max(1, bar->maximum());
        bar->setValue(value);
        sheet.scroller()->viewport()->render(&image, QPoint(), {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_EmojiPickerScrollFrame)->Unit(benchmark::kMillisecond);

void BM_KeyIntoLongPhrase(benchmark::State& state)
{
    CreateFrame frame;
    PhraseField* field = frame.view->phraseField();
    field->setText(QString(32766, u'z'));
    field->setFocus();
    field->end(false);
    frame.render();
    bool typed = false;
    for (auto _ : state) {
        // A letter, then a backspace, so the phrase keeps its length; each with its frame.
        QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                        typed ? QString() : QStringLiteral("a"));
        QCoreApplication::sendEvent(field, &press);
        typed = !typed;
        frame.render();
        benchmark::DoNotOptimize(frame.image.bits());
    }
    if (frame.view->form().phrase.size() < 32766)
        state.SkipWithError("the phrase lost characters");
}
BENCHMARK(BM_KeyIntoLongPhrase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
