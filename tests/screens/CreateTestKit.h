#pragma once

// What the create section's tests share: one computer's popover opened on the create section, whose file
// dialog answers with the file the test chose, and the form's widgets found by name.

#include "ScreenTestKit.h"

#include "kit/controls/Buttons.h"
#include "kit/controls/SegmentedPicker.h"
#include "screens/create/CreateView.h"
#include "screens/create/CreateWidgets.h"

#include <QLabel>

namespace createtest {

// A session in a room whose server cannot be reached: the computer goes offline at once, without the network.
inline BackendCredentials offlineCredentials()
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")), QStringLiteral("ABCD2345"), QStringLiteral("me-account"),
            QStringLiteral("me@example.org"),        QStringLiteral("token"),    4102444800000};
}

// A popover of the real size on the create section.
struct CreateScreen
{
    // `timers`: the delays of the sections (a long press), Qt's when none; `frames`: the clock the form
    // animates on, the shared one when none.
    explicit CreateScreen(AppModel& appModel, TimerFactory* timers = nullptr, FrameClock* frames = nullptr)
        : model(appModel)
    {
        model.setSelectedSection(AppSection::create);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = timers;
        if (frames)
            parts.sections[AppSection::create] = [frames](const SectionContext& context,
                                                          QWidget* parent) -> SectionView* {
                return new CreateView(context, parent, frames);
            };
        parts.context.pickFile = [this](const SectionContext::FileRequest&, QWidget*) {
            ++dialogs;
            return pickedFile;
        };
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(screentest::popoverSize);
        root->show();
        root->popoverShown();
        QCoreApplication::processEvents();
    }

    // The create section, brought back when the model moved to another section.
    CreateView* view()
    {
        if (model.selectedSection() != AppSection::create)
            model.setSelectedSection(AppSection::create);
        return screentest::visible<CreateView>(root.get(), QStringLiteral("createSection"));
    }
    template <class T = QWidget> T* find(const QString& name)
    {
        return screentest::visible<T>(root.get(), name);
    }
    // Clicks a visible, enabled button by name, scrolled into view; false when there is none.
    bool click(const QString& name)
    {
        QAbstractButton* button = find<QAbstractButton>(name);
        if (!button || !button->isEnabled())
            return false;
        view()->scroller()->ensureWidgetVisible(button);
        QCoreApplication::processEvents();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }
    QString text(const QString& name)
    {
        QLabel* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
    // Types into the phrase field as a person would.
    void typePhrase(const QString& text)
    {
        PhraseField* field = view()->phraseField();
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, text);
    }
    // Types one character (an emoji, whole) into the emoji field, as an input method commits it.
    void typeEmoji(const QString& emoji)
    {
        EmojiField* field = view()->emojiField();
        field->setFocus(Qt::TabFocusReason);
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, emoji, Qt::NoModifier);
    }
    // Empties the emoji field as a person would: everything selected, then Backspace.
    void clearEmoji()
    {
        EmojiField* field = view()->emojiField();
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    bool chooseSegment(VisualChoice choice)
    {
        SegmentedPicker* picker = view()->artworkPicker();
        PressButton* segment = picker->segmentButton(create_rules::indexOf(choice));
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
        return picker->selectedIndex() == create_rules::indexOf(choice);
    }

    AppModel& model;
    std::unique_ptr<PopoverRoot> root;
    std::optional<QString> pickedFile;
    int dialogs = 0;
};

} // namespace createtest
