#include "screens/home/FridgeHomeView.h"

#include "kit/Accessibility.h"
#include "kit/CachedDrawing.h"
#include "kit/Cards.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/creatures/CreatureView.h"
#include "model/Clock.h"
#include "model/ZuvCoupleModel.h"
#include "screens/home/HomeParts.h"
#include "screens/home/HomeRules.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace home_metrics;

namespace {

QTimeZone zoneOf(const Clock* clock)
{
    return clock ? clock->timeZone() : QTimeZone::systemTimeZone();
}

// A caption's natural width, with a point to spare for a last glyph that reaches past its advance (a "W"),
// which line breaking counts.
qreal captionWidth(const QString& text)
{
    const ZuvTypeStyle style = home_styles::caption();
    return std::ceil(TextMetrics(style.font()).horizontalAdvance(style.displayText(text))) + 1;
}

// A caption's lines in its column: one, or two when a long name does not fit half the row.
QStringList captionLines(const QString& text, qreal width)
{
    const ZuvTypeStyle style = home_styles::caption();
    return wrapLines(style.displayText(text), style.font(), width, captionMaximumLines);
}

// The height both captions take: as many lines as the longer one needs.
qreal captionHeight(const QRectF& content, const QString& own, const QString& partner)
{
    const qreal column = std::max<qreal>(1, (content.width() - rowSpacing) / 2);
    const qsizetype lines = std::max(captionLines(own, column).size(), captionLines(partner, column).size());
    return std::ceil(TextMetrics(home_styles::caption().font()).lineSpacing() *
                     qreal(std::max<qsizetype>(1, lines)));
}

// The door's content rectangle in the fridge area's coordinates.
QRectF contentRect(const QWidget* fridge)
{
    return QRectF(fridge->rect()).adjusted(doorInset, doorInset, -doorInset, -doorInset);
}

// A caption's lines, centred under the creature.
void paintCaption(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color)
{
    paintWrappedLines(painter, rect, captionLines(text, rect.width()), home_styles::caption().font(), color,
                      Qt::AlignHCenter);
}

// The partner's mood time: a capsule that says it as well as draws it.
class Capsule : public AccessibleElement
{
public:
    explicit Capsule(QWidget* parent) : AccessibleElement(QAccessible::StaticText, parent) {}

    // It fades in and out.
    void setPresence(qreal presence)
    {
        m_presence = std::clamp(presence, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setOpacity(m_presence);
        paintCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), accessibleName(),
                     KitEnvironment::shared().colorScheme());
    }

private:
    qreal m_presence = 1;
};

Capsule* asCapsule(AccessibleElement* element)
{
    return static_cast<Capsule*>(element);
}

} // namespace

FridgeHomeView::FridgeHomeView(ZuvCoupleModel& model, Action onOpenInbox, Action onOpenPlay, QWidget* parent,
                               const Clock* clock, FrameClock* frames)
    : QWidget(parent), m_model(&model), m_onOpenInbox(std::move(onOpenInbox)),
      m_onOpenPlay(std::move(onOpenPlay)), m_clock(clock), m_frames(frames),
      m_moodLine(new PaintedLayer([this](QPainter& painter) { paintMoodLine(painter); }, this)),
      m_moodLineHeading(new AccessibleElement(QAccessible::Heading, m_moodLine)),
      m_fridge(new PaintedLayer([this](QPainter& painter) { paintFridge(painter); }, this)),
      m_unread(new PressButton(this, frames)), m_note(new PressButton(m_fridge, frames)),
      m_own(new PressButton(m_fridge, frames)), m_ownCreature(new CreatureView(m_own, frames)),
      m_partner(new PressButton(m_fridge, frames)), m_card(new PressButton(m_fridge, frames)),
      m_pins(new AccessibleElement(QAccessible::Graphic, m_fridge)),
      m_ownCaption(new AccessibleElement(QAccessible::StaticText, m_fridge)),
      m_partnerCaption(new AccessibleElement(QAccessible::StaticText, m_fridge)),
      m_capsule(new Capsule(m_fridge)), m_overlays(new OverlayHost(this, frames)),
      m_magnetMotion(m_fridge, list_transition_styles::magnets, frames), m_cardPresence(0, frames),
      m_capsulePresence(0, frames), m_ownPress(1, frames)
{
    setObjectName(QStringLiteral("fridgeHome"));
    m_moodLine->setObjectName(QStringLiteral("moodLine"));
    m_moodLineHeading->setObjectName(QStringLiteral("moodLineHeading"));
    m_fridge->setObjectName(QStringLiteral("fridgeDoor"));
    // Beside the door and the note, with room for their shadows' whole reach; owned by their parents.
    new ShadowUnderlay(m_fridge, home_shadows::door, doorShape, QStringLiteral("home-door"));
    new ShadowUnderlay(m_note, home_shadows::note, noteShape, QStringLiteral("home-note"));
    m_pins->setObjectName(QStringLiteral("pinnedStickers"));
    m_pins->setName(QStringLiteral("Pinned stickers"));
    m_ownCaption->setObjectName(QStringLiteral("ownCaption"));
    m_partnerCaption->setObjectName(QStringLiteral("partnerCaption"));
    m_capsule->setObjectName(QStringLiteral("partnerMoodTime"));
    m_capsule->hide();

    m_unread->setObjectName(QStringLiteral("unreadButton"));
    m_unread->setAccessibleDescription(QStringLiteral("Opens the inbox"));
    m_unread->setFocusRingRadius(noteRadius);
    m_unread->setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        if (m_model)
            paintUnreadLabel(painter, rect, int(m_model->unreadCount()), scheme);
    });
    connect(m_unread, &QAbstractButton::clicked, this, [this] {
        if (m_onOpenInbox)
            m_onOpenInbox();
    });

    m_note->setObjectName(QStringLiteral("dailyNote"));
    m_note->setFocusRingRadius(noteRadius);
    connect(m_note, &QAbstractButton::clicked, this, [this] {
        if (m_onOpenPlay)
            m_onOpenPlay();
    });

    m_own->setObjectName(QStringLiteral("ownCreature"));
    m_own->setAccessibleDescription(QStringLiteral("Opens the mood ring"));
    // The button keeps the ring's room round the creature (placeOwnCreature).
    m_own->setFocusRingOutset(0);
    m_ownCreature->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ownCreature->setCreatureWidth(ownCreatureSize);
    // The creature is the button's picture; the button speaks for it.
    m_ownCreature->setAccessibleName(QString());
    connect(m_own, &QAbstractButton::clicked, this, [this] { openMoodRing(); });
    // The creature is a widget of its own, which the button's pressed look does not reach: it shrinks with
    // the same scale and motion.
    const auto press = [this](bool pressed) {
        m_ownPress.animateTo(ZuvPressButtonStyle::scaleFor(pressed), ZuvPressButtonStyle::pressMotion);
    };
    connect(m_own, &QAbstractButton::pressed, this, [press] { press(true); });
    connect(m_own, &QAbstractButton::released, this, [press] { press(false); });
    m_ownPress.setOnChange(this, [this] { placeOwnCreature(); });

    m_partner->setObjectName(QStringLiteral("partnerCreature"));
    m_partner->setAccessibleDescription(QStringLiteral("Shows when the mood was updated"));
    m_partner->setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme) {
        if (!m_model)
            return;
        const std::optional<MemberMood> mood = m_model->partnerMood();
        // Without a partner the creature is dimmed to its own faintness, not the disabled look on top.
        if (!m_model->partnerMemberID())
            painter.setOpacity(dimmedPartner);
        // Still, so one picture per look, copied in bands.
        const CreatureLook look{partnerSpecies(*m_model), mood ? std::optional(mood->mood) : std::nullopt,
                                std::nullopt};
        ImageCacheKey key("home-partner-creature");
        key.add(int(look.species)).add(look.mood ? int(*look.mood) : -1);
        paintCached(painter, key, QRectF(QPointF(), rect.size()), rect.topLeft(),
                    [&](QPainter& p) { paintCreature(p, QPointF(), rect.width(), look); });
    });
    connect(m_partner, &QAbstractButton::clicked, this, [this] {
        m_showPartnerDetail = !m_showPartnerDetail;
        refresh();
    });

    m_card->setObjectName(QStringLiteral("magnetCard"));
    m_card->setAccessibleDescription(QStringLiteral("Closes the card"));
    m_card->setFocusRingRadius(card_metrics::cornerRadius);
    m_card->hide();
    m_card->setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        const std::optional<RorazodovMessage> message = m_selectedID ? selectedMessage() : m_cardLeaving;
        if (!message || !m_model)
            return;
        const qreal scale = card_motion::scale(m_cardPresence.value());
        painter.setOpacity(painter.opacity() * card_motion::opacity(m_cardPresence.value()));
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
        const bool inbound = fridge_magnets::isInbound(*message, m_model->selfMemberID());
        const fridge_magnets::Receipt receipt =
            fridge_magnets::receipt(*message, inbound, m_model->partnerName(), zoneOf(m_clock));
        const CardLayout layout = cardLayout(message->text, receipt.text, m_fridge->size());
        paintMagnetCard(painter, rect, layout, receipt.read, scheme);
    });
    connect(m_card, &QAbstractButton::clicked, this, [this] { closeCard(RorAzodov::reducedFade); });
    m_capsulePresence.setOnChange(this, [this] {
        asCapsule(m_capsule)->setPresence(m_capsulePresence.value());
        if (!m_capsuleShown && !m_capsulePresence.isRunning())
            m_capsule->hide();
    });
    m_cardPresence.setOnChange(this, [this] {
        m_card->update();
        updateCardShadow();
        if (!m_selectedID && !m_cardPresence.isRunning()) {
            m_card->hide();
            m_cardLeaving.reset();
            orderTabStops();
        }
    });

    m_magnetMotion.setOnChange([this] { syncMagnetButtons(); });
    connect(m_overlays, &OverlayHost::dismissed, this, [this](QWidget* content) {
        if (content && content == m_ring)
            m_ring = nullptr;
    });
    connect(&model, &ZuvCoupleModel::changed, this, [this] { m_pacedRefresh.request(m_listed); });
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { refresh(); });
    // The door is made with its magnets in place: only later changes move them.
    refresh(MagnetMotion::jump);
}

FridgeHomeView::~FridgeHomeView() = default;

QSize FridgeHomeView::sizeHint() const
{
    return {390, 460};
}

bool FridgeHomeView::isMoodRingOpen() const
{
    return m_ring != nullptr;
}

bool FridgeHomeView::isPartnerDetailShown() const
{
    return m_capsuleShown;
}

QList<MagnetButton*> FridgeHomeView::magnets() const
{
    QList<MagnetButton*> out;
    for (const RorazodovMessage& message : m_magnets)
        if (MagnetButton* button = m_magnetButtons.value(message.id))
            out << button;
    return out;
}

void FridgeHomeView::resetTransientState()
{
    if (m_ring)
        m_overlays->dismiss(m_ring);
    m_ring = nullptr;
    m_selectedID.reset();
    m_selectedCopy.reset();
    m_cardLeaving.reset();
    m_showPartnerDetail = false;
    // Nothing fades out of a closed popover.
    m_capsuleShown = false;
    m_capsulePresence.setValue(0);
    refresh();
}

void FridgeHomeView::setAnimating(bool animating)
{
    m_animating = animating;
    m_ownCreature->setBreathes(animating);
}

void FridgeHomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FridgeHomeView::refresh(MagnetMotion motion)
{
    m_pacedRefresh.ran();
    if (!m_model)
        return;
    ZuvCoupleModel& model = *m_model;
    const std::optional<MemberMood> partnerMood = model.partnerMood();
    const std::optional<MoodKind> theirMood = partnerMood ? std::optional(partnerMood->mood) : std::nullopt;
    const bool hasPartner = model.partnerMemberID().has_value();

    m_moodLineText = home_texts::moodLine(model.currentMood(), theirMood, model.partnerName());
    m_moodLineHeading->setName(m_moodLineText);

    m_own->setEnabled(model.moodFeatureAvailable());
    m_own->setAccessibleName(home_texts::selfCreatureLabel(model.currentMood()));
    m_ownCreature->setLook({selfSpecies(model), model.currentMood(), mascotEmoji(model)});
    m_ownCreature->setBreathes(m_animating);
    m_ownCaption->setName(home_texts::ownCaption(model.currentMood(), model.displayName()));

    m_partner->setEnabled(hasPartner);
    m_partner->setAccessibleName(
        home_texts::partnerCreatureLabel(hasPartner, theirMood, model.partnerName()));
    m_partnerCaption->setName(
        home_texts::partnerCaption(hasPartner, partnerIsHere(model), model.partnerName()));

    const bool capsule = m_showPartnerDetail && partnerMood.has_value();
    if (capsule) {
        m_capsule->setName(home_texts::moodUpdatedText(partnerMood->updatedAt, zoneOf(m_clock)));
        if (!m_capsuleShown) {
            if (m_capsule->isHidden())
                m_capsulePresence.setValue(0);
            m_capsule->show();
            m_capsulePresence.animateTo(1, RorAzodov::reducedFade);
        }
    } else if (m_capsuleShown) {
        m_capsulePresence.animateTo(0, RorAzodov::reducedFade);
    } else if (!m_capsulePresence.isRunning()) {
        m_capsule->hide();
    }
    m_capsuleShown = capsule;

    const int unread = int(model.unreadCount());
    m_unread->setVisible(unread > 0);
    m_unread->setAccessibleName(home_texts::unreadText(unread));

    const std::optional<DailyZuvState> daily = model.dailyZuv();
    m_note->setVisible(daily.has_value());
    if (daily) {
        const QString status = daily_note::text(*daily, model.partnerName());
        m_note->setAccessibleName(daily_note::accessibilityLabel(*daily, model.partnerName()));
        const NoteLayout layout = noteLayout(status);
        const int room = int(noteRoom);
        m_note->setPreferredSize(layout.size.toSize() + QSize(2 * room, 2 * room));
        m_note->setLabelPainter([layout](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            paintDailyNote(painter, rect, layout, scheme);
        });
    }

    const QList<StickerCatalogItem> pins =
        fridge_magnets::pinned(model.stickerCollection(), model.stickerCatalog());
    QStringList emoji;
    for (const StickerCatalogItem& pin : pins)
        emoji << pin.emoji;
    m_pins->setValue(emoji.join(QLatin1Char(' ')));
    m_pins->setVisible(!pins.isEmpty());

    // The model's changes move the magnets with the spring: laid out first without them, or they would
    // already stand where the spring should take them.
    layOutParts();
    updateMagnets(motion);
    updateCard();
    m_moodLine->update();
    m_fridge->update();
    m_unread->update();
    m_partner->update();
}

void FridgeHomeView::relayout()
{
    layOutParts();
    if (!m_model)
        return;
    // A new size or text size puts the magnets in their new places at once.
    updateMagnets(MagnetMotion::jump);
    updateCard();
}

void FridgeHomeView::layOutParts()
{
    const qreal lineWidth = std::max<qreal>(0, width() - 2 * moodLineInset);
    const FittedLines lines = fittedMoodLine(m_moodLineText, lineWidth);
    const qreal lineHeight = std::ceil(fittedLinesHeight(lines, home_styles::moodLine().font()));
    const HomeLayout layout = homeLayout(size(), lineHeight, m_unread->isVisibleTo(this));
    // Never shorter than the door's least height needs under the mood line as it wraps in this width: a
    // scroll view round the page scrolls instead. Raised at once (the view grows before it is drawn).
    setMinimumHeight(int(std::ceil(homeMinimumHeight(lineHeight, m_unread->isVisibleTo(this)))));
    m_moodLine->setGeometry(layout.moodLine.toAlignedRect());
    m_moodLineHeading->setGeometry(m_moodLine->rect());
    m_fridge->setGeometry(layout.fridge.toAlignedRect());
    if (!layout.unread.isEmpty())
        m_unread->setGeometry(layout.unread.toAlignedRect());

    if (!m_model)
        return;
    const QRectF content = contentRect(m_fridge);
    const CreaturesLayout row = creaturesLayout(
        content, captionWidth(m_ownCaption->accessibleName()),
        captionWidth(m_partnerCaption->accessibleName()),
        captionHeight(content, m_ownCaption->accessibleName(), m_partnerCaption->accessibleName()));
    // The creature is a widget of its own, drawn over the button: the button keeps room around it, so the
    // focus ring goes round the creature instead of under its feet.
    const qreal ringRoom = focus_ring::room;
    m_own->setGeometry(row.own.adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom).toAlignedRect());
    placeOwnCreature();
    m_ownCaption->setGeometry(row.ownCaption.toAlignedRect());
    m_partner->setGeometry(row.partner.toAlignedRect());
    m_partnerCaption->setGeometry(row.partnerCaption.toAlignedRect());
    if (m_capsule->isVisibleTo(m_fridge))
        m_capsule->setGeometry(capsuleRect(m_capsule->accessibleName(),
                                           QPointF(row.row.center().x(), row.row.bottom() - capsuleLift))
                                   .toAlignedRect());
    m_note->setGeometry(
        daily_note::place(m_note->sizeHint(), content.size()).translated(content.topLeft()).toAlignedRect());
    const QList<StickerCatalogItem> pins =
        fridge_magnets::pinned(m_model->stickerCollection(), m_model->stickerCatalog());
    m_pins->setGeometry(pinsRect(content.topLeft(), int(pins.size())).toAlignedRect());
}

void FridgeHomeView::placeOwnCreature()
{
    const qreal scale = m_ownPress.value();
    const qreal ringRoom = focus_ring::room;
    const QRectF rect =
        pressedRect(QRectF(m_own->rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom), scale);
    m_ownCreature->setCreatureWidth(ownCreatureSize * scale);
    m_ownCreature->setGeometry(
        QRect(QPoint(int(std::round(rect.left())), int(std::round(rect.top()))), rect.size().toSize()));
}

void FridgeHomeView::updateMagnets(MagnetMotion motion)
{
    if (!m_model)
        return;
    const QList<RorazodovMessage> inbox = m_model->recentInbox();
    const QList<RorazodovMessage> sent = m_model->recentSent();
    m_listed = inbox.size() + sent.size();
    m_magnets = fridge_magnets::chosen(inbox, sent);
    const QRectF content = contentRect(m_fridge);
    QStringList ids;
    for (const RorazodovMessage& message : std::as_const(m_magnets))
        ids.append(message.id);
    const QList<fridge_magnets::Placement> places =
        fridge_magnets::placements(ids, content.size(), doorCovers());
    // A door with too little room shows the newest it holds; the others wait in the lists.
    m_magnets = m_magnets.mid(m_magnets.size() - places.size());
    std::vector<ListItem> items;
    items.reserve(size_t(m_magnets.size()));
    const qreal ball = fridge_magnets::ballSize;
    for (int i = 0; i < m_magnets.size(); ++i) {
        const QPointF centre = content.topLeft() + places[i].centre;
        items.push_back(
            {m_magnets[i].id, QRectF(centre - QPointF(ball, ball) / 2, QSizeF(ball, ball)), places[i].tilt});
    }
    const std::optional<QString> self = m_model->selfMemberID();
    const QString partner = m_model->partnerName();
    const auto sealedCount =
        std::count_if(m_magnets.cbegin(), m_magnets.cend(),
                      [&self](const auto& message) { return fridge_magnets::isSealed(message, self); });
    int sealedNumber = 0;
    for (const RorazodovMessage& message : std::as_const(m_magnets)) {
        MagnetButton* button = m_magnetButtons.value(message.id);
        if (!button) {
            button = new MagnetButton(*m_model, m_fridge, m_frames);
            button->setObjectName(QStringLiteral("magnet-") + message.id);
            const QString id = message.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] { magnetClicked(id); });
            m_magnetButtons.insert(message.id, button);
        }
        const bool inbound = fridge_magnets::isInbound(message, self);
        const bool sealed = fridge_magnets::isSealed(message, self);
        if (sealed)
            ++sealedNumber;
        button->setMessage(message, inbound, sealed,
                           fridge_magnets::accessibilityLabel(message, inbound, sealed, partner, sealedNumber,
                                                              int(sealedCount)));
        button->setLeaving(false);
    }
    m_magnetMotion.setItems(items, motion == MagnetMotion::spring
                                       ? std::optional<Motion>(RorAzodov::arrivalSpring)
                                       : std::nullopt);
    m_magnetPlaces = std::move(items);
    syncMagnetButtons();
    orderTabStops();
}

QList<QRectF> FridgeHomeView::doorCovers() const
{
    // What hangs over the magnets, in the door's content coordinates: the note with the shadow it casts (a
    // larger text makes it taller), the pins, and the creatures with their captions, whose room is theirs.
    const QPointF origin = contentRect(m_fridge).topLeft();
    QList<QRectF> covers;
    const qreal ringRoom = focus_ring::room;
    covers.append(QRectF(m_own->geometry()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom));
    if (!m_note->isHidden())
        covers.append(QRectF(m_note->geometry()).marginsAdded(shadowBleed(home_shadows::note)));
    for (const QWidget* cover :
         {static_cast<const QWidget*>(m_pins), static_cast<const QWidget*>(m_partner),
          static_cast<const QWidget*>(m_ownCaption), static_cast<const QWidget*>(m_partnerCaption)})
        if (!cover->isHidden())
            covers.append(QRectF(cover->geometry()));
    for (QRectF& cover : covers)
        cover.translate(-origin);
    return covers;
}

void FridgeHomeView::orderTabStops()
{
    // Tab reads the section as a person does, from the top down, wherever the magnets have landed: they
    // are made as they arrive, so the order they were built in means nothing. What is hidden (the note on
    // a day without a question, the closed card) is no stop, and its old place must not pull the others
    // onto its line.
    const QPointF door = m_fridge->pos();
    QList<QWidget*> stops;
    QList<QRectF> places;
    if (!m_unread->isHidden()) {
        stops.append(m_unread);
        places.append(QRectF(m_unread->geometry()));
    }
    for (PressButton* onDoor : {m_note, m_card})
        if (!onDoor->isHidden()) {
            stops.append(onDoor);
            places.append(QRectF(onDoor->geometry()).translated(door));
        }
    // A magnet where its ball will show once landed (its button sits on whole pixels).
    for (const ListItem& item : m_magnetPlaces)
        if (MagnetButton* button = m_magnetButtons.value(item.key)) {
            stops.append(button);
            places.append(MagnetButton::ballPlace(item.frame.center()).translated(door));
        }
    // The two creatures stand side by side, tall enough to share a line with the lowest magnets: they are
    // read together, own first, before whatever hangs lower on the door than their heads.
    QList<int> creatures;
    for (PressButton* creature : {m_own, m_partner})
        if (!creature->isHidden()) {
            creatures.append(int(stops.size()));
            stops.append(creature);
            places.append(QRectF(creature->geometry()).translated(door));
        }
    QList<QWidget*> ordered;
    for (const int index : readingOrderWithGroup(places, creatures))
        ordered.append(stops.at(index));
    chainTabOrder(ordered);
}

void FridgeHomeView::syncMagnetButtons()
{
    QSet<QString> drawn;
    for (const ListItemPose& pose : m_magnetMotion.poses()) {
        MagnetButton* button = m_magnetButtons.value(pose.key);
        if (!button)
            continue;
        drawn.insert(pose.key);
        button->setPose(pose.frame.center(), pose.rotation, pose.scale, pose.opacity);
        button->setLeaving(pose.leaving);
        button->show();
    }
    // Magnets whose leaving has ended are gone.
    for (auto it = m_magnetButtons.begin(); it != m_magnetButtons.end();) {
        if (drawn.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = m_magnetButtons.erase(it);
    }
    // The door's contents draw over the magnets; the card over everything on the door.
    for (QWidget* above :
         {static_cast<QWidget*>(m_pins), static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_own),
          static_cast<QWidget*>(m_partner), static_cast<QWidget*>(m_capsule), static_cast<QWidget*>(m_card)})
        above->raise();
}

void FridgeHomeView::magnetClicked(const QString& id)
{
    MagnetButton* button = m_magnetButtons.value(id);
    if (!button || button->isLeaving())
        return;
    if (button->isSealed()) {
        if (m_onOpenInbox)
            m_onOpenInbox();
        return;
    }
    if (m_selectedID == id) {
        closeCard(RorAzodov::opening(KitEnvironment::shared().reduceMotion()));
        return;
    }
    m_selectedID = id;
    m_selectedCopy = button->message();
    updateCard();
}

void FridgeHomeView::keyPressEvent(QKeyEvent* event)
{
    if (!m_selectedID || !event->matches(QKeySequence::Cancel)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const bool hadFocus = m_card->hasFocus();
    QPointer<MagnetButton> opener = m_magnetButtons.value(*m_selectedID);
    closeCard(RorAzodov::opening(KitEnvironment::shared().reduceMotion()));
    // Back on the magnet the card came from, ready to open it again.
    if (hadFocus && opener && canHoldFocus(opener))
        opener->setFocus(InputModality::shared().focusReason());
}

void FridgeHomeView::closeCard(const Motion& motion)
{
    m_cardLeavingMotion = motion;
    const bool hadFocus = m_card->hasFocus();
    if (m_selectedID)
        m_cardLeaving = selectedMessage();
    m_selectedID.reset();
    m_selectedCopy.reset();
    updateCard();
    if (hadFocus)
        m_fridge->setFocus(Qt::OtherFocusReason);
}

std::optional<RorazodovMessage> FridgeHomeView::selectedMessage() const
{
    if (!m_selectedID || !m_model)
        return std::nullopt;
    // Read afresh: a sent message read while its card is open turns to its read receipt.
    for (const QList<RorazodovMessage>& list : {m_model->recentInbox(), m_model->recentSent()})
        for (const RorazodovMessage& message : list)
            if (message.id == *m_selectedID)
                return message;
    // Gone from today's lists (a new day): the card stays as it was opened until it is closed.
    return m_selectedCopy;
}

void FridgeHomeView::updateCard()
{
    // The card opening or gone takes its place among the stops, or leaves it.
    const auto reorder = qScopeGuard([this, wasHidden = m_card->isHidden()] {
        if (m_card->isHidden() != wasHidden)
            orderTabStops();
    });
    const std::optional<RorazodovMessage> message = selectedMessage();
    if (!message || !m_model) {
        // Leaving: it takes no clicks while it fades (a dismissal always fades).
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (m_card->isVisible() && m_cardLeaving && m_cardPresence.value() > 0) {
            if (m_cardShown)
                m_cardPresence.animateTo(0, m_cardLeavingMotion);
            m_cardShown = false;
        } else {
            m_cardShown = false;
            m_cardPresence.setValue(0);
            m_card->hide();
            updateCardShadow();
            m_cardLeaving.reset();
        }
        return;
    }
    m_selectedCopy = message;
    m_cardLeaving.reset();
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (!m_cardShown) {
        if (!m_card->isVisible())
            m_cardPresence.setValue(0);
        m_cardPresence.animateTo(1, RorAzodov::opening(KitEnvironment::shared().reduceMotion()));
        m_cardShown = true;
    }
    const bool inbound = fridge_magnets::isInbound(*message, m_model->selfMemberID());
    const fridge_magnets::Receipt receipt =
        fridge_magnets::receipt(*message, inbound, m_model->partnerName(), zoneOf(m_clock));
    const CardLayout layout = cardLayout(message->text, receipt.text, m_fridge->size());
    m_card->setAccessibleName(message->text + QStringLiteral(". ") + receipt.text);
    const QSize size = layout.size.toSize();
    m_card->setGeometry(QRect(
        QPoint((m_fridge->width() - size.width()) / 2, (m_fridge->height() - size.height()) / 2), size));
    m_card->show();
    m_card->raise();
    m_card->update();
    updateCardShadow();
}

QRectF FridgeHomeView::cardShadowRect() const
{
    // The card as its painter shows it now, grown or shrunk about its centre.
    const QRectF card(m_card->geometry());
    const qreal scale = card_motion::scale(m_cardPresence.value());
    const QSizeF size = card.size() * scale;
    return QRectF(card.center() - QPointF(size.width(), size.height()) / 2, size);
}

void FridgeHomeView::updateCardShadow()
{
    // The door draws the card's shadow, as the card's own widget ends at its edges; the area covers where it
    // was and where it is.
    const QRect now = cardShadowRect().marginsAdded(magnetCardShadowBleed()).toAlignedRect();
    m_fridge->update(now.united(m_cardShadowDrawn));
    m_cardShadowDrawn = m_card->isVisible() ? now : QRect();
}

void FridgeHomeView::openMoodRing()
{
    if (!m_model || !m_model->moodFeatureAvailable() || m_ring)
        return;
    ZuvCoupleModel& model = *m_model;
    auto* ring = new MoodRingOverlay(
        m_fridge, selfSpecies(model), model.currentMood(),
        [this](MoodKind mood) {
            if (m_model)
                m_model->setMood(mood);
            closeMoodRing();
        },
        nullptr, m_frames);
    connect(ring, &MoodRingOverlay::closeRequested, this, [this] { closeMoodRing(); });
    m_ring = ring;
    OverlayOptions options;
    options.startScale = 1;
    options.area = m_fridge;
    // The ring dims the door in the door's own shape.
    options.backdropOpacity = 0;
    options.margin = 0;
    options.firstFocus = ring->picker()->firstFocusButton();
    m_overlays->present(ring, options);
}

void FridgeHomeView::closeMoodRing()
{
    if (m_ring)
        m_overlays->dismiss(m_ring);
    m_ring = nullptr;
}

void FridgeHomeView::paintMoodLine(QPainter& painter)
{
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const FittedLines lines = fittedMoodLine(m_moodLineText, m_moodLine->width());
    paintFittedLines(painter, QRectF(m_moodLine->rect()), lines, home_styles::moodLine().font(),
                     ZuvColor::ink.resolve(scheme), Qt::AlignLeft | Qt::AlignTop);
}

void FridgeHomeView::paintFridge(QPainter& painter)
{
    if (!m_model)
        return;
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    paintDoor(painter, QRectF(m_fridge->rect()), scheme);
    const QRectF content = contentRect(m_fridge);
    paintPins(painter, content.topLeft(),
              fridge_magnets::pinned(m_model->stickerCollection(), m_model->stickerCatalog()), scheme);
    paintCaption(painter, m_ownCaption->geometry(), m_ownCaption->accessibleName(),
                 home_texts::ownCaptionColor(m_model->currentMood()).resolve(scheme));
    const bool here = m_model->partnerMemberID() && partnerIsHere(*m_model);
    paintCaption(painter, m_partnerCaption->geometry(), m_partnerCaption->accessibleName(),
                 home_texts::partnerCaptionColor(here).resolve(scheme));
    if (m_card->isVisible()) {
        painter.save();
        painter.setOpacity(card_motion::opacity(m_cardPresence.value()));
        paintMagnetCardShadow(painter, cardShadowRect(), scheme);
        painter.restore();
    }
}
