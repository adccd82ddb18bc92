#pragma once

#include "model/ModelValues.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class SectionModel;
class Clock;
class TimerFactory;
class UpdateService;

// What the popover root hands every section, the same for each: the model, the seams for time, and what the
// shell offers a section. A section navigates by asking the model for another section
// (`model->setSelectedSection`); the root follows the model.
struct SectionContext
{
    // What a file dialog is asked for.
    struct FileRequest
    {
        QString title;
        QString nameFilter;  // as QFileDialog takes it, e.g. "Images (*.png *.jpg)"
        QString startFolder; // empty: the user's pictures folder
    };
    // Shows the desktop's file dialog for one file. The dialog is a window of its own, so the popover closes
    // while it is open; afterwards the shell shows the popover again with the same section as it was. Nothing
    // when the person cancelled. The dialog runs an event loop of its own: the model may select another
    // section meanwhile and the caller be deleted, so a caller checks a QPointer to itself before it goes on.
    using FilePicker = std::function<std::optional<QString>(const FileRequest& request, QWidget* parent)>;

    SectionModel* model = nullptr;
    TimerFactory* timers = nullptr;  // delays; never null in a context the root hands out
    const Clock* clock = nullptr;    // the time of day; never null in a context the root hands out
    QPointer<UpdateService> updates; // the update service, when this build has one
    FilePicker pickFile;             // never empty in a context the root hands out
};

// The base of every section of the popover. The root builds a section when the model selects it, tells it
// when it is left and when the popover hides or shows again, and deletes it later (never inside one of its
// own calls). A section builds its widgets once and updates them in place; it keeps only transient view
// state, which it resets when it is left or the popover hides, and it animates only while it is active.
class SectionView : public QWidget
{
    Q_OBJECT

public:
    SectionView(const SectionContext& context, QWidget* parent = nullptr);

    const SectionContext& context() const { return m_context; }
    SectionModel& model() const { return *m_context.model; }

    // Asks the shell for a file (SectionContext::pickFile). This section may be gone when it returns: check a
    // QPointer to it before going on.
    std::optional<QString> pickFile(const SectionContext::FileRequest& request);

    // Shown in a visible popover: only then may the section animate.
    bool isActive() const { return m_active; }

    // Lifecycle notices from the root. They reset the transient state and stop or resume animations through
    // the virtual hooks below; a section overrides the hooks, not these.
    void notifyLeft();          // another section replaces this one; it is hidden and deleted later
    void notifyPopoverHidden(); // the popover closed (the section stays built)
    void notifyPopoverShown(); // shown in the open popover: the popover opened, or the section was just built

    // The control that takes the keyboard focus when the popover opens on this section; by default the first
    // control in the focus chain.
    virtual QWidget* initialFocusWidget();

Q_SIGNALS:
    void activeChanged(bool active);

protected:
    // Reset transient view state: an open overlay, a card, a held press, a half-typed search that the
    // section does not keep. Called when the section is left and when the popover hides.
    virtual void resetTransientState() {}
    // Called when the section becomes active or inactive: start or stop every animation.
    virtual void activeStateChanged(bool /*active*/) {}

private:
    void setActive(bool active);

    SectionContext m_context;
    bool m_active = false;
};

// Builds one section for the root.
using SectionFactory = std::function<SectionView*(const SectionContext& context, QWidget* parent)>;
