#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballScenePreparation.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FrameClock;

// A machine scene on screen. It draws one style's painter from the inputs it is given and nothing else: it
// takes no mouse or keyboard input (presses pass through to the stage beneath), is hidden from assistive
// technologies (the stage carries the machine's accessible element), repaints only when the inputs change or
// one of its implicit animations runs, and lets the frame clock stop once they have settled. Its cached
// images stay while it is hidden (the popover closed on its page opens again onto the same frame, within the
// sprites' budget) and are left to ZuvballScenePreparation as it goes, for the next view of its scene; its
// first frame takes those prepared or left for it. While they are still being made, its frames show the
// machine in its cheap resting form (drawing it afresh costs several frames), and the machine fades in over
// it once they are ready (at once under reduced motion).
class ZuvballSceneView : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvballSceneView(std::unique_ptr<ZuvballScenePainter> scene, QWidget* parent = nullptr,
                              FrameClock* clock = nullptr);
    ~ZuvballSceneView() override;

    // The inputs of the next frame. Equal inputs change nothing; the first ones are where the scene starts,
    // with nothing rolling or fading in. `animated` lets a later change of the capsule count roll the
    // counter's digits (the stage passes false for a count that merely loads).
    void setInputs(const ZuvballSceneInputs& inputs, bool animated = true);
    // As drawn: already made safe at entry.
    const ZuvballSceneInputs& inputs() const { return m_inputs; }

    const ZuvballScenePainter& scene() const { return *m_scene; }
    ZuvballSceneSprites& sprites() { return m_sprites; }
    // What its cached images were last drawn for (its style, size and the pixel ratio it is painted at).
    const std::optional<ZuvballScenePreparation::Target>& drawnTarget() const { return m_spritesTarget; }
    // Whether an implicit animation (a light's fade, the ring's ease, the counter's roll, the machine fading
    // in over its resting form) is running.
    bool isAnimating() const { return m_clockId != 0; }
    // Whether the last frame showed the resting form alone, waiting for the cached images.
    bool isShowingRestingForm() const { return m_showsRestingForm; }
    // Whether the machine is fading in over its resting form.
    bool isFadingIn() const;

    // How long the machine takes to fade in over its resting form.
    static constexpr double fadeInSeconds = 0.15;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double now() const;
    void startAnimating();
    bool tick();
    // How far the machine has faded in: 1 once it is done.
    double fadeInLevel() const;
    void paintFadingIn(QPainter& painter, const ZuvballSceneMotion& motion, double level);

    std::unique_ptr<ZuvballScenePainter> m_scene;
    QPointer<FrameClock> m_clock;
    ZuvballSceneInputs m_inputs;
    // Whether inputs have been set: the first are where the scene starts.
    bool m_started = false;
    ZuvballSceneAnimator m_animator;
    ZuvballSceneSprites m_sprites;
    // What the cached images were last drawn for (size and pixel ratio).
    std::optional<ZuvballScenePreparation::Target> m_spritesTarget;
    int m_clockId = 0;
    bool m_showsRestingForm = false;
    // When the machine started fading in over its resting form (frame clock seconds), while it does.
    std::optional<double> m_fadeInStart;
};
