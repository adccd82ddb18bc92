// The pair screen's three contents (onboarding, the expired session, the paired screen), each built once, and
// the setting of a content value on them.
#include "PairViewParts.h"

#include "InviteQr.h"

#include "domain/rules/ZuvInvite.h"
#include "kit/Accessibility.h"
#include "kit/Contrast.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "model/SectionModel.h"
#include "platform/updates/UpdateService.h"
#include "screens/pair/UpdateStatus.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Creates the widgets of the pair view's header, footer and three scrolled contents, and writes a
// PairScreenContent value onto them. The build methods wire the signals to the model or to the
// view's own actions and keep pointers in the page structs; the apply methods later go through
// those pointers to set texts, visibility, busy and enabled states. What the person types goes out
// through typed() and comes back from m_form, so the two account forms stay in step. Parts land in
// m_layout in the order of the build calls. With a configured update service, buildFooter() needs
// buildPaired() to have run, as it adds a label to the settings page.
ZuvTypeStyle microBold()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
}
ZuvTypeStyle quietButtonStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}
ZuvTypeStyle captionStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}
ZuvTypeStyle headingRounded()
{
    return ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded);
}

namespace invite_look {
inline constexpr int spacing = 9;
inline constexpr qreal captionTracking = 1.15;
inline constexpr qreal captionOpacity = 0.78;
inline constexpr int qrSide = 108;
inline constexpr int qrPadding = 7;
inline constexpr int codeSpacing = 9;
inline constexpr qreal codeTracking = 2;
inline constexpr int codeSidePadding = 14;
inline constexpr int codeHeight = 40;
inline constexpr qreal codeFillOpacity = 0.42;
inline constexpr int linkSpacing = 15;
} // namespace invite_look

namespace review_look {
inline constexpr qreal symbolSize = 38;
inline constexpr qreal codeTracking = 1.5;
} // namespace review_look

namespace expired_look {
inline constexpr qreal symbolSize = 30;
inline constexpr int spacing = 6;
} // namespace expired_look

namespace paired_look {
inline constexpr int cardSpacing = 13;
inline constexpr int statusSpacing = 6;
inline constexpr int noteSideInset = 4;
} // namespace paired_look

namespace well_look {
inline constexpr int swatchWidth = 38;
inline constexpr qreal swatchHeight = 22;
inline constexpr qreal swatchRadius = 6;
inline constexpr int spacing = 8;
} // namespace well_look

// The footer's update line: as many lines as it has room for at its width, the last cut with an ellipsis
// when the text goes on; the whole text in its tooltip and for a screen reader.
inline constexpr int updateFooterLines = 2;

// QLabel holds the cut text here, so the uncut one is kept beside it in m_whole. The lines are
// chosen again by fit() whenever the text, the size or the font changes; QLabel's own word wrap
// has no say.
class ClampedText : public QLabel
{
public:
    ClampedText(int maximumLines, QWidget* parent) : QLabel(parent), m_maximumLines(maximumLines)
    {
        // Plain text keeps a message with angle brackets or ampersands from being taken for
        // markup. Word wrap is off because fit() puts the line breaks in itself as newlines.
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // The width must come from the layout alone. The label's size hint follows its longest
        // line, and that line follows the width, so a policy that heeded the hint would let the
        // text steer the width it is being fitted to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // The tooltip and the accessible description are taken from the full text before fit() cuts
    // it, so what the ellipsis hides can still be read.
    void setWholeText(const QString& text)
    {
        m_whole = text;
        setToolTip(text);
        setAccessibleDescription(text);
        fit();
    }
    QString wholeText() const { return m_whole; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // The same width holds a different number of letters in another font, so the old line
        // breaks no longer fit. The base class runs first and has taken note of the new font by
        // then.
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit()
    {
        // Before the first layout the contents can be without width, or narrower than the margins;
        // the floor of 1 keeps a zero or negative width out of wrapLines().
        const QString shown =
            wrapLines(m_whole, font(), std::max(1, contentsRect().width()), m_maximumLines).join(u'\n');
        // A new text makes the label ask for a new layout, which can resize it and lead back here.
        // Setting it just when the lines differ ends that round as soon as they settle.
        if (shown != text())
            setText(shown);
    }

    int m_maximumLines;
    QString m_whole;
};

// A column of a stage, in a soft card of the stage padding or bare. A card's padding is its contents margins
// already: the column's layout adds none of its own.
struct Column
{
    // The struct owns neither pointer: it is a way to return two values, and the callers keep what
    // they need from it and let it go.
    QWidget* widget;
    QVBoxLayout* layout;
};
// cardPadding counts for a card and is ignored for a bare column. With inCard true the returned
// widget really is a CardFrame, which buildAccountForm() relies on when it casts it back.
Column stageColumn(QWidget* parent, int spacing, bool inCard, qreal cardPadding = pair_metrics::cardPadding)
{
    QWidget* column = inCard ? static_cast<QWidget*>(new CardFrame(
                                   SoftCard{.padding = cardPadding, .fill = std::nullopt}, parent))
                             : new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Height beyond what the contents need stays under them instead of being spread between them.
    layout->setAlignment(Qt::AlignTop);
    return {column, layout};
}

// The back button: a bold chevron on a quiet circle.
PressButton* makeBackButton(QWidget* parent)
{
    auto* button = new PressButton(parent);
    button->setFixedSize(pair_metrics::backButtonSide, pair_metrics::backButtonSide);
    // Half the side as the radius turns the focus ring into a circle, matching the ellipse painted
    // below.
    button->setFocusRingRadius(pair_metrics::backButtonSide / 2.0);
    button->setCursor(Qt::PointingHandCursor);
    // The button paints a symbol and has no text, so this name is what a screen reader can say for
    // it.
    button->setAccessibleName(QStringLiteral("Back"));
    // The colours are resolved inside the painter from the scheme it is handed, so after a change
    // between light and dark a repaint is enough.
    button->setLabelPainter([](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(control_colors::quietFill.resolve(scheme));
        painter.drawEllipse(rect);
        Symbols::paint(painter, rect.center(), QStringLiteral("chevron.left"), microBold(),
                       SymbolColors::monochrome(SystemColor::primary.resolve(scheme)));
    });
    return button;
}

// Describes the label of the button that copies the pair code: the code itself, then a copy
// symbol. applyPaired() measures and paints with the same row, so the size asked for and the
// drawing cannot drift apart.
LabelRow codeRow(const QString& code)
{
    return LabelRow{
        .items = {RowText{code, ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::monospaced)
                                    .withTracking(invite_look::codeTracking)},
                  RowSymbol{QStringLiteral("doc.on.doc"),
                            ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold)}},
        .spacing = invite_look::codeSpacing,
        .color = readable_text::plum};
}

QComboBox* makePicker(QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    followLook(picker, [picker] { picker->setFont(quietButtonStyle().font()); });
    followLookInControl(picker);
    return picker;
}

// Finds the item by the number stored with it, not by its place in the list. A number no item
// holds gives index -1, which leaves the picker with nothing selected. The pickers report to the
// model through activated, which Qt sends for a person's choice and not for setCurrentIndex(), so
// showing a value does not write it back.
void selectData(QComboBox* picker, int data)
{
    const int index = picker->findData(data);
    if (picker->currentIndex() != index)
        picker->setCurrentIndex(index);
}

} // namespace

// Small parts.

OverlayOptions sectionOverlay(QWidget* section)
{
    // Limits an overlay to the given section instead of the whole popover; the other options keep
    // their defaults.
    OverlayOptions options;
    options.area = section;
    return options;
}

// QLineEdit::setText() moves the cursor to the end and drops the selection and the undo history,
// so an unchanged text is left alone. If someone types b between a and c, and the form already
// holds "abc", the comparison finds both equal and the cursor stays after the b. When a text is
// set, QLineEdit sends textChanged but not textEdited, so typed() does not run again from here.
void setFieldText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// The fixed side is the code plus its margin on both sides: 108 + 2 * 7 = 122. paintEvent() uses
// the same two constants, so the code sits exactly inside the plate.
QrView::QrView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(invite_look::qrSide + 2 * invite_look::qrPadding,
                 invite_look::qrSide + 2 * invite_look::qrPadding);
}

// Without an image the view hides and holds a null QImage, so no earlier code stays behind in it.
void QrView::setImage(const std::optional<QImage>& image)
{
    m_image = image.value_or(QImage());
    setVisible(image.has_value());
    update();
}

void QrView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plate is white in either look, and the padding leaves a light margin of 7 around the
    // code, which QR readers need to find its edges.
    painter.fillPath(continuousRoundedRect(rect(), control_metrics::cornerRadius), Qt::white);
    // The image is stretched to the 108 square whatever its own size. Smoothing would blur the
    // borders between the modules into grey; without it they stay hard.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(
        QRect(invite_look::qrPadding, invite_look::qrPadding, invite_look::qrSide, invite_look::qrSide),
        m_image);
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(pair_metrics::statusDotSide, pair_metrics::statusDotSide);
    // The tone is mirrored in a dynamic property, so it can be read from outside through the
    // object's properties. Setting it here makes it exist before the first setTone(), which
    // returns early when the tone does not change.
    setProperty("tone", int(m_tone));
    followLook(this, [this] { update(); });
}

// applyPaired() hands over the tone on each pass, changed or not; an equal one costs no repaint.
void StatusDot::setTone(StatusDotTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    setProperty("tone", int(tone));
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    // The secondary colour is the starting value, so its case has nothing left to do. The switch
    // has no default branch, which lets a compiler that warns about unhandled enumerators point
    // here when a tone is added.
    AdaptiveColor color = SystemColor::secondary;
    switch (m_tone) {
    case StatusDotTone::ok:
        color = ZuvColor::ok;
        break;
    case StatusDotTone::amber:
        color = ZuvPalette::amber;
        break;
    case StatusDotTone::secondary:
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.resolve(currentScheme()));
    painter.drawEllipse(QRectF(rect()));
}

ColorWell::ColorWell(const QString& title, QWidget* parent) : PressButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Asks for the title's width rounded up, plus the gap and the swatch: a title 30.2 wide gives
    // 31 + 38 + 8 = 77. It is passed as a function, not as a number, because both the title's size
    // and textScaled() depend on the current text size.
    setPreferredSize([title] {
        const QSizeF titleSize = LabelRow{.items = {RowText{title, quietButtonStyle()}}}.size();
        return QSize(int(std::ceil(titleSize.width())) + well_look::swatchWidth + well_look::spacing,
                     textScaled(control_metrics::controlRowHeight));
    });
    setLabelPainter([this, title](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        painter.setFont(quietButtonStyle().font());
        painter.setPen(SystemColor::primary.resolve(scheme));
        // Keeps the title out of the right-hand 46, the swatch and its gap. In a well 77 wide the
        // title has 0 to 31 and the swatch begins at 77 - 38 = 39, which leaves the gap of 8
        // between them.
        paintText(painter, rect.adjusted(0, 0, -well_look::swatchWidth - well_look::spacing, 0),
                  Qt::AlignLeft | Qt::AlignVCenter, title);
        const QRectF swatch(rect.right() - well_look::swatchWidth,
                            rect.center().y() - well_look::swatchHeight / 2, well_look::swatchWidth,
                            well_look::swatchHeight);
        painter.setPen(QPen(soft_card_colors::stroke.resolve(scheme), card_metrics::strokeWidth));
        // The colour is read from the member as the well is painted, not captured with the title,
        // so setColor() needs no new painter, just an update.
        painter.setBrush(m_color);
        painter.drawPath(continuousRoundedRect(swatch, well_look::swatchRadius));
    });
}

void ColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The swatch is a picture to a screen reader, so its colour is given as text too. HexRgb
    // leaves out the alpha: 255, 128, 0 reads "#FF8000".
    setAccessibleDescription(color.name(QColor::HexRgb).toUpper());
    update();
}

// It can be const because the struct's pointers stay as they are; what changes is the labels they
// point to.
void PairView::Header::apply(const PairHeaderText& text) const
{
    title->setText(text.title);
    subtitle->setText(text.subtitle);
}

// Several notices share one label, with a blank line between them. An empty list gives an empty
// text and hides the label, so it takes no room over the page.
void PairView::Header::applyNotices(const QStringList& notices) const
{
    const QString text = notices.join(QStringLiteral("\n\n"));
    notice->setText(text);
    notice->setAccessibleDescription(text);
    notice->setVisible(!notices.isEmpty());
}

// The frame: header and footer.

void PairView::buildHeader()
{
    // The struct has to exist before the labels are made, since they are stored straight into it.
    // The title and subtitle start empty and get their texts from Header::apply().
    m_header = std::make_unique<Header>();
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pairHeader"));
    auto* row = new QHBoxLayout(header);
    // The popover's root already spaces the section from its own header above.
    row->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset, 0);
    PressButton* back = makeBackButton(header);
    back->setObjectName(QStringLiteral("pairBack"));
    connect(back, &QAbstractButton::clicked, this, &PairView::goBack);
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(control_metrics::titleStackSpacing);
    m_header->title =
        makeText({}, ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), SystemColor::primary, header);
    m_header->title->setObjectName(QStringLiteral("pairTitle"));
    m_header->subtitle = makeText({}, captionStyle(), SystemColor::secondary, header);
    m_header->subtitle->setObjectName(QStringLiteral("pairSubtitle"));
    titles->addWidget(m_header->title);
    titles->addWidget(m_header->subtitle);
    // The stretch gives the titles the width the back button leaves.
    row->addLayout(titles, 1);
    m_layout->addWidget(header);

    // What went wrong outside the room, above whatever screen shows.
    m_header->notice =
        makeText({}, captionStyle(), ZuvColor::attention, this, Qt::AlignLeft | Qt::AlignTop, true);
    m_header->notice->setObjectName(QStringLiteral("pairSafetyNotice"));
    m_header->notice->setAccessibleName(QStringLiteral("Notice"));
    m_header->notice->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset, 0);
    // Starts out of sight, because an empty label would still take its line and the layout's
    // spacing; applyNotices() shows it once there is something to say.
    m_header->notice->hide();
    m_layout->addWidget(m_header->notice);
}

void PairView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset,
                               pair_metrics::footerBottomInset);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
    auto* quit = new TextButton(QStringLiteral("Quit Twinkell"), style, SystemColor::secondary, footer);
    quit->setObjectName(QStringLiteral("quitButton"));
    connect(quit, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });
    auto* updates =
        new TextButton(QStringLiteral("Check for Updates…"), style, SystemColor::secondary, footer);
    updates->setObjectName(QStringLiteral("updatesButton"));
    // Without an update feed there is nothing to check: the button is off and looks it.
    updates->setEnabled(m_updates && m_updates->isConfigured());
    connect(updates, &QAbstractButton::clicked, this, [this] {
        // Asked again at the click although the button was set up from the same condition:
        // m_updates is a QPointer and turns null if the service is destroyed while the footer
        // still stands.
        if (m_updates && m_updates->isConfigured())
            m_updates->checkForUpdates();
    });
    row->addWidget(quit);
    row->addStretch(1);
    row->addWidget(updates);
    // Runs between the margins and the button row for two reasons. The status line has to enter
    // the column before the row to stand above it, and the button's own click handler, connected
    // above, has to come before the one added in there.
    buildUpdateStatus(footer, column, updates);
    column->addLayout(row);
    m_layout->addWidget(footer);
}

// Shows one message in two labels: a clamped one in the footer and a full, selectable one at the
// end of the paired page. Without a configured service neither is made, and m_paired is not
// touched. Otherwise the paired page must already be built with its layout, because the second
// label is added to it here.
void PairView::buildUpdateStatus(QWidget* footer, QVBoxLayout* column, QAbstractButton* checkButton)
{
    if (!m_updates || !m_updates->isConfigured())
        return;
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::caption);
    // Under every page, two lines at most, so a ready update never pushes a page's own controls out of
    // sight; the whole text (its tooltip too) ends the settings page, where its path and command are there
    // to be copied.
    auto* status = new ClampedText(updateFooterLines, footer);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setObjectName(QStringLiteral("updateStatus"));
    status->setAccessibleName(QStringLiteral("Updates"));
    QWidget* settingsPage = m_paired->area->widget();
    QLabel* details =
        makeText({}, style, SystemColor::secondary, settingsPage, Qt::AlignLeft | Qt::AlignTop, true);
    details->setObjectName(QStringLiteral("updateDetails"));
    details->setAccessibleName(QStringLiteral("Updates"));
    details->setContentsMargins(paired_look::noteSideInset, 0, paired_look::noteSideInset, 0);
    // QLabel text cannot be selected by default; this lets a person mark part of the message with
    // the mouse and copy it.
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->hide();
    settingsPage->layout()->addWidget(details);
    // A failure reads in the attention colour, in either look.
    auto attention = std::make_shared<bool>(false);
    const auto restyle = [status, details, style, attention] {
        for (QLabel* label : {static_cast<QLabel*>(status), details})
            styleText(label, style, *attention ? ZuvColor::attention : SystemColor::secondary);
    };
    // The labels are styled again through the same closure when the look changes, so it must read
    // the flag then and not keep a colour resolved now.
    followLook(status, restyle);
    status->hide();
    column->addWidget(status);
    // Asks the service for its present state on each call instead of taking it from a signal, so
    // the same closure can serve two different signals, the click and the first fill. Having no
    // line to show hides both labels and leaves their old texts in place unseen.
    const auto show = [this, status, details, attention, restyle] {
        const std::optional<UpdateStatusLine> line =
            updateStatusLine({m_updates->state(), m_updates->isUserCheck(), m_updates->lastResult(),
                              m_updates->currentVersion()});
        status->setVisible(line.has_value());
        details->setVisible(line.has_value());
        if (!line)
            return;
        *attention = line->attention;
        restyle();
        status->setWholeText(line->text);
        details->setText(line->text);
        details->setAccessibleDescription(line->text);
    };
    connect(m_updates, &UpdateService::stateChanged, status, show);
    connect(m_updates, &UpdateService::checkFinished, status, show);
    // A click that joins a check already under way changes no state, yet makes it the person's.
    connect(checkButton, &QAbstractButton::clicked, status, show);
    // A check may have run or begun before the footer was built, and its signals would not come
    // again; this first call picks up where it stands.
    show();
}

// Turns a finished page into one of the view's contents. The page must have its layout by now,
// since the margins are set on it here, which is why the builders call this last and set no outer
// margins themselves.
QScrollArea* PairView::scrolling(QWidget* page)
{
    auto* area = new TransparentScrollArea(this);
    area->setObjectName(QStringLiteral("pairContent"));
    // The page's height is what its lines need at the width it is given. Its minimum size hint would take
    // wrapped text at its narrowest, taller than it ever is, and show a scroll bar with nothing to scroll.
    page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    page->layout()->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset,
                                       pair_metrics::contentBottomInset);
    area->setPage(page);
    // The three areas share one place in m_layout. Hidden widgets take no space there, so with
    // them all hidden at first, the one that is shown gets the height between header and footer
    // through its stretch of 1.
    area->hide();
    m_layout->addWidget(area, 1);
    return area;
}

// The account form.

std::unique_ptr<PairView::AccountForm> PairView::buildAccountForm(QWidget* parent)
{
    // Runs twice, for onboarding and for the expired session, and makes separate widgets with the
    // same object names. A lookup by name therefore has to start from one page, not from the whole
    // view. Both forms read and write the same m_form.
    auto form = std::make_unique<AccountForm>();
    const Column column = stageColumn(parent, pair_metrics::formSpacing, true);
    // The cast holds because stageColumn() makes a CardFrame when asked for a card, as it is here
    // with true.
    form->card = static_cast<CardFrame*>(column.widget);
    form->card->setObjectName(QStringLiteral("accountForm"));
    QWidget* card = form->card;
    form->intro = new IntroBlock({}, {}, card);
    column.layout->addWidget(form->intro);

    form->name = new ZuvField(QStringLiteral("e.g. Robin"), card);
    form->name->setObjectName(QStringLiteral("nameField"));
    form->nameCaption = makeFieldCaption(QStringLiteral("YOUR NAME"), card, form->name);
    column.layout->addWidget(form->nameCaption);
    column.layout->addWidget(form->name);
    // textEdited comes from a person's typing and not from setText(), so texts written by
    // applyAccountForm() are not reported back as input.
    connect(form->name, &QLineEdit::textEdited, this,
            [this](const QString& text) { typed(PairField::name, text); });
    // Return walks the form from name to email to password and then submits, in the order the
    // fields stand.
    connect(form->name, &QLineEdit::returnPressed, this, [this] { focusField(PairField::email); });

    form->email = new ZuvField(QStringLiteral("robin@example.com"), card);
    form->email->setObjectName(QStringLiteral("emailField"));
    column.layout->addWidget(makeFieldCaption(QStringLiteral("EMAIL"), card, form->email));
    column.layout->addWidget(form->email);
    connect(form->email, &QLineEdit::textEdited, this,
            [this](const QString& text) { typed(PairField::email, text); });
    connect(form->email, &QLineEdit::returnPressed, this, [this] { focusField(PairField::password); });

    form->password = new ZuvField(QStringLiteral("Password"), card);
    form->password->setObjectName(QStringLiteral("passwordField"));
    form->password->setEchoMode(QLineEdit::Password);
    column.layout->addWidget(makeFieldCaption(QStringLiteral("PASSWORD"), card, form->password));
    column.layout->addWidget(form->password);
    connect(form->password, &QLineEdit::textEdited, this,
            [this](const QString& text) { typed(PairField::password, text); });
    // The mode is read when Return is pressed, not when the form is built: one form serves both
    // signing in and registering, and m_shown tells which of them is on screen. The submit button
    // reads it the same way.
    connect(form->password, &QLineEdit::returnPressed, this, [this] { submitAccount(m_shown.formMode); });

    form->hint = makeText({}, captionStyle(), SystemColor::secondary, card);
    form->hint->setObjectName(QStringLiteral("passwordHint"));
    column.layout->addWidget(form->hint);

    // The title stays empty until applyAccountForm() sets it, because it depends on the mode and
    // on whether a request is running.
    form->submit = new PrimaryButton({}, QStringLiteral("arrow.right"), card);
    form->submit->setObjectName(QStringLiteral("accountSubmit"));
    connect(form->submit, &QAbstractButton::clicked, this, [this] { submitAccount(m_shown.formMode); });
    column.layout->addWidget(form->submit);
    return form;
}

// Sets one form from two sources: the mode, busy and enabled states come from the content, the
// typed texts from m_form. It works for either copy of the form, which is why the form is passed
// in.
void PairView::applyAccountForm(AccountForm& form, const PairScreenContent& content)
{
    const bool registering = content.formMode == AccountAccessMode::registerAccount;
    const QString title = accountAccessModeTitle(content.formMode);
    // Setting an accessible name can send a name change to assistive tools. The comparison keeps
    // that to real changes of mode, instead of once for each letter typed.
    if (form.card->accessibleName() != title)
        form.card->setAccessibleName(title);
    form.intro->setTexts(title, registering
                                    ? QStringLiteral("Create one account for all your Twinkell devices.")
                                    : QStringLiteral("You’ll enter your pair code again on this device."));
    form.nameCaption->setVisible(registering);
    // Signing in hides the name and its caption together. The name is still written to the hidden
    // field below, so someone who switches to registering finds what they typed before.
    form.name->setVisible(registering);
    setFieldText(form.name, m_form.name);
    setFieldText(form.email, m_form.email);
    setFieldText(form.password, m_form.password);
    const QString hint = registering ? QStringLiteral("Use 12–128 characters.")
                                     : QStringLiteral("Passwords are case-sensitive.");
    form.hint->setText(hint);
    // The hint stands under the field as a separate label, so it is also attached to the field
    // itself for those who reach it by keyboard with a screen reader.
    form.password->setAccessibleDescription(hint);
    form.submit->setBusy(content.isPairing);
    // While a request runs, the button tells of the progress in place of naming the action.
    // Whether it can be pressed is decided apart from that, by accountSubmitEnabled.
    form.submit->setTitle(content.isPairing ? QStringLiteral("Connecting…") : title);
    form.submit->setEnabled(content.accountSubmitEnabled);
}

// Onboarding.

void PairView::buildOnboarding()
{
    // The struct comes first because buildPairChoice(), buildJoinEntry() and buildInviteReview()
    // store their controls in it as they go.
    m_onboarding = std::make_unique<OnboardingPage>();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onboardingContent"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    // The five stages stand in one column, one under the other. applyOnboarding() shows the one
    // that matches the stage and hides the rest, so their order here does not show on screen.
    m_onboarding->accountChoice = buildAccountChoice(page);
    layout->addWidget(m_onboarding->accountChoice);
    m_onboarding->form = buildAccountForm(page);
    layout->addWidget(m_onboarding->form->card);
    m_onboarding->pairChoice = buildPairChoice(page);
    layout->addWidget(m_onboarding->pairChoice);
    m_onboarding->joinEntry = buildJoinEntry(page);
    layout->addWidget(m_onboarding->joinEntry);
    m_onboarding->inviteReview = buildInviteReview(page);
    layout->addWidget(m_onboarding->inviteReview);
    m_onboarding->area = scrolling(page);
}

QWidget* PairView::buildAccountChoice(QWidget* parent)
{
    const Column column = stageColumn(parent, pair_metrics::stackSpacing, false);
    column.widget->setObjectName(QStringLiteral("accountChoice"));
    // Each stage's page is named as it begins: it holds the focus as it opens after a click.
    column.widget->setAccessibleName(QStringLiteral("Welcome to Twinkell"));
    column.layout->addWidget(
        new IntroBlock(QStringLiteral("Welcome to Twinkell"),
                       QStringLiteral("First, choose how you want to access your account."), column.widget));
    auto* create = new ChoiceButton(QStringLiteral("Create account"),
                                    QStringLiteral("New here? Make your private Twinkell identity."),
                                    QStringLiteral("person.crop.circle.badge.plus"), column.widget);
    create->setObjectName(QStringLiteral("chooseCreateAccount"));
    connect(create, &QAbstractButton::clicked, this, [this] {
        // The field is chosen before the stage changes, so it is already known when the new stage
        // is set. Registering begins at the name; signing in begins at the email, as its form
        // hides the name.
        m_focusedField = PairField::name;
        setStage(PairStage::accountForm(AccountAccessMode::registerAccount));
    });
    auto* signIn =
        new ChoiceButton(QStringLiteral("Sign in"), QStringLiteral("Use an account you already created."),
                         QStringLiteral("person.crop.circle"), column.widget);
    signIn->setObjectName(QStringLiteral("chooseSignIn"));
    connect(signIn, &QAbstractButton::clicked, this, [this] {
        m_focusedField = PairField::email;
        setStage(PairStage::accountForm(AccountAccessMode::login));
    });
    column.layout->addWidget(create);
    column.layout->addWidget(signIn);
    return column.widget;
}

QWidget* PairView::buildPairChoice(QWidget* parent)
{
    const Column column = stageColumn(parent, pair_metrics::stackSpacing, false);
    column.widget->setObjectName(QStringLiteral("pairChoice"));
    column.widget->setAccessibleName(QStringLiteral("Now, find your zuv"));
    column.layout->addWidget(new IntroBlock(
        QStringLiteral("Now, find your zuv"),
        QStringLiteral("Create a new private pair or use the invite they sent you."), column.widget));
    // Kept in the struct, unlike the join button next to it, because applyOnboarding() turns it
    // off while a pairing runs.
    m_onboarding->startPair = new ChoiceButton(
        QStringLiteral("Start a pair"), QStringLiteral("Create an invite link, QR code, and backup code."),
        QStringLiteral("link.badge.plus"), column.widget);
    m_onboarding->startPair->setObjectName(QStringLiteral("startPair"));
    connect(m_onboarding->startPair, &QAbstractButton::clicked, this, [this] { m_model.createPair(); });
    auto* join = new ChoiceButton(QStringLiteral("Join an invite"),
                                  QStringLiteral("Paste a link or enter the 8-character code."),
                                  QStringLiteral("person.2.fill"), column.widget);
    join->setObjectName(QStringLiteral("joinInvite"));
    connect(join, &QAbstractButton::clicked, this, [this] {
        // As with the account form, the field comes before the stage, so the entry opens with the
        // invite field already marked as the focused one.
        m_focusedField = PairField::invite;
        setStage(PairStage::joinEntry());
    });
    auto* signOut =
        new TextButton(QStringLiteral("Sign out"), quietButtonStyle(), SystemColor::secondary, column.widget);
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
    m_onboarding->signOut = signOut;
    column.layout->addWidget(m_onboarding->startPair);
    column.layout->addWidget(join);
    column.layout->addWidget(signOut, 0, Qt::AlignHCenter);
    return column.widget;
}

QWidget* PairView::buildJoinEntry(QWidget* parent)
{
    const Column column = stageColumn(parent, pair_metrics::formSpacing, true);
    column.widget->setObjectName(QStringLiteral("joinEntry"));
    column.widget->setAccessibleName(QStringLiteral("Join your zuv"));
    column.layout->addWidget(new IntroBlock(QStringLiteral("Join your zuv"),
                                            QStringLiteral("Paste their full invite link or enter the code."),
                                            column.widget));
    auto* field =
        new ZuvField(QStringLiteral("ZUV7K2QX"), column.widget,
                     ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold, FontDesign::monospaced));
    field->setObjectName(QStringLiteral("inviteField"));
    column.layout->addWidget(makeFieldCaption(QStringLiteral("INVITE LINK OR CODE"), column.widget, field));
    connect(field, &QLineEdit::textEdited, this,
            [this](const QString& text) { typed(PairField::invite, text); });
    // Return in the field and the button below end in the same call, so both ways of sending the
    // invite behave alike.
    connect(field, &QLineEdit::returnPressed, this, &PairView::reviewInvite);
    column.layout->addWidget(field);
    m_onboarding->inviteField = field;
    auto* review =
        new PrimaryButton(QStringLiteral("Review invite"), QStringLiteral("arrow.right"), column.widget);
    review->setObjectName(QStringLiteral("reviewInvite"));
    connect(review, &QAbstractButton::clicked, this, &PairView::reviewInvite);
    column.layout->addWidget(review);
    m_onboarding->review = review;
    return column.widget;
}

QWidget* PairView::buildInviteReview(QWidget* parent)
{
    const Column column = stageColumn(parent, pair_metrics::stackSpacing, true);
    QWidget* card = column.widget;
    card->setObjectName(QStringLiteral("inviteReview"));
    column.layout->addWidget(new SymbolView(QStringLiteral("person.2.circle.fill"), review_look::symbolSize,
                                            ZuvPalette::coral, card),
                             0, Qt::AlignHCenter);
    // The title, detail and code start empty; applyOnboarding() fills them from the invite under
    // review.
    m_onboarding->reviewTitle =
        makeText({}, headingRounded(), SystemColor::primary, card, Qt::AlignCenter, true);
    m_onboarding->reviewTitle->setObjectName(QStringLiteral("reviewTitle"));
    m_onboarding->reviewDetail =
        makeText({}, captionStyle(), SystemColor::secondary, card, Qt::AlignCenter, true);
    m_onboarding->reviewDetail->setObjectName(QStringLiteral("reviewDetail"));
    m_onboarding->reviewCode =
        makeText({},
                 ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::monospaced)
                     .withTracking(review_look::codeTracking),
                 SystemColor::primary, card, Qt::AlignCenter);
    m_onboarding->reviewCode->setObjectName(QStringLiteral("reviewCode"));
    column.layout->addWidget(m_onboarding->reviewTitle);
    column.layout->addWidget(m_onboarding->reviewDetail);
    column.layout->addWidget(m_onboarding->reviewCode);
    auto* join = new PrimaryButton(QStringLiteral("Join this pair"), QStringLiteral("heart.fill"), card);
    join->setObjectName(QStringLiteral("joinPair"));
    connect(join, &QAbstractButton::clicked, this, [this] {
        // The focus is held before the model is asked, so it is already in place when the answer
        // brings the next page, however soon that is.
        holdFocusBetweenPages();
        // The answer may come after the view is gone. The QPointer is null then and the callback
        // does nothing; a plain this would dangle.
        m_model.confirmPendingInvite(this, [view = QPointer<PairView>(this)] {
            // An invite can be reviewed by someone who has not signed in. If there is still no
            // account when the answer comes, they go on to choosing one; with an account, the
            // callback leaves the stage alone.
            if (view && !view->m_model.hasAccount())
                view->setStage(PairStage::accountChoice());
        });
    });
    column.layout->addWidget(join);
    m_onboarding->join = join;
    auto* cancel = new TextButton(QStringLiteral("Cancel"), quietButtonStyle(), SystemColor::secondary, card);
    cancel->setObjectName(QStringLiteral("cancelInvite"));
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The invite is dropped before the stage changes, so the root stage opens with none left
        // waiting. That stage depends on whether there is an account, because this card can be
        // reached with or without one.
        m_model.clearPendingInvite();
        setStage(rootStage(m_model.hasAccount()));
    });
    column.layout->addWidget(cancel, 0, Qt::AlignHCenter);
    return card;
}

// Updates the stages that are hidden as well as the one on show, so a stage that opens later is
// already up to date and needs no filling of its own.
void PairView::applyOnboarding(const PairScreenContent& content)
{
    OnboardingPage& page = *m_onboarding;
    const PairStageKind stage = content.stage.kind;
    // These tests compare the same kind with five different values, so at most one stage is
    // visible after them.
    page.accountChoice->setVisible(stage == PairStageKind::accountChoice);
    page.form->card->setVisible(stage == PairStageKind::accountForm);
    page.pairChoice->setVisible(stage == PairStageKind::pairChoice);
    page.joinEntry->setVisible(stage == PairStageKind::joinEntry);
    page.inviteReview->setVisible(stage == PairStageKind::inviteReview);

    applyAccountForm(*page.form, content);
    page.startPair->setEnabled(!content.isPairing);
    // Signing out while a pairing runs would be undone by its answer, or undo it.
    page.signOut->setEnabled(!content.isPairing);

    setFieldText(page.inviteField, m_form.inviteInput);
    // One flag stands for a running request of any kind, so the review and join buttons both turn
    // busy, whichever was pressed. Just one of them can be seen at a time, and its title fits its
    // own stage.
    page.review->setBusy(content.isPairing);
    page.review->setTitle(content.isPairing ? QStringLiteral("Checking invite…")
                                            : QStringLiteral("Review invite"));
    page.review->setEnabled(content.reviewEnabled);

    page.reviewTitle->setText(content.review.title);
    // The card is named after the invite's title. With no title it falls back to "Invite", so a
    // screen reader that lands on the card still has something to say.
    const QString reviewName =
        content.review.title.isEmpty() ? QStringLiteral("Invite") : content.review.title;
    if (page.inviteReview->accessibleName() != reviewName)
        page.inviteReview->setAccessibleName(reviewName);
    page.reviewDetail->setText(content.review.detail);
    // An empty detail is hidden and not just cleared, as an empty label would leave a gap between
    // the title and the code.
    page.reviewDetail->setVisible(!content.review.detail.isEmpty());
    page.reviewCode->setText(content.reviewCode);
    page.join->setBusy(content.isPairing);
    page.join->setTitle(content.isPairing ? QStringLiteral("Joining…") : QStringLiteral("Join this pair"));
    page.join->setEnabled(!content.isPairing);
}

// Expired session.

void PairView::buildExpired()
{
    // Made before its parts, because the form, the sign-out button and the scroll area are stored
    // in it below.
    m_expired = std::make_unique<ExpiredPage>();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("expiredContent"));
    page->setAccessibleName(QStringLiteral("Your session expired"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    const Column notice = stageColumn(page, expired_look::spacing, true);
    notice.layout->addWidget(new SymbolView(QStringLiteral("clock.badge.exclamationmark.fill"),
                                            expired_look::symbolSize, ZuvPalette::coral, notice.widget),
                             0, Qt::AlignHCenter);
    notice.layout->addWidget(makeText(QStringLiteral("Your session expired"), headingRounded(),
                                      SystemColor::primary, notice.widget, Qt::AlignCenter, true));
    notice.layout->addWidget(makeText(QStringLiteral("Sign in again and anything queued will send."),
                                      captionStyle(), SystemColor::secondary, notice.widget, Qt::AlignCenter,
                                      true));
    layout->addWidget(notice.widget);
    // A second form with its own widgets. As it shares m_form with the onboarding one, an email
    // typed on one of them appears on the other at its next apply.
    m_expired->form = buildAccountForm(page);
    layout->addWidget(m_expired->form->card);
    auto* signOut =
        new TextButton(QStringLiteral("Sign out"), quietButtonStyle(), SystemColor::secondary, page);
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
    layout->addWidget(signOut, 0, Qt::AlignHCenter);
    m_expired->signOut = signOut;
    m_expired->area = scrolling(page);
}

// Paired.

void PairView::buildPaired()
{
    // buildPairCard() and buildSettingsCard() write their controls into this struct, so it must
    // exist before they are called.
    m_paired = std::make_unique<PairedPage>();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pairedContent"));
    page->setAccessibleName(QStringLiteral("Your pair"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(buildPairCard(page));
    layout->addWidget(buildSettingsCard(page));
    auto* note = new QWidget(page);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(paired_look::noteSideInset, 0, paired_look::noteSideInset, 0);
    noteRow->addWidget(
        new SymbolView(QStringLiteral("lock.fill"), captionStyle(), SystemColor::secondary, 0, note));
    // The stretch gives the wrapping text the rest of the row beside the lock; its height then
    // follows from that width.
    noteRow->addWidget(makeText(QStringLiteral("Shared with your zuv. We keep only the latest mood."),
                                captionStyle(), SystemColor::secondary, note,
                                Qt::AlignLeft | Qt::AlignVCenter, true),
                       1);
    layout->addWidget(note);
    m_paired->area = scrolling(page);
}

QWidget* PairView::buildPairCard(QWidget* parent)
{
    const Column column = stageColumn(parent, paired_look::cardSpacing, true, pair_metrics::pairCardPadding);
    QWidget* card = column.widget;
    card->setObjectName(QStringLiteral("pairCard"));

    // The badges overlap; a layout cannot space its items closer than nothing, so they are placed by hand.
    auto* avatars = new QWidget(card);
    avatars->setObjectName(QStringLiteral("pairAvatars"));
    // The initials say nothing the title line under them does not: "Ada + Bo".
    kit_accessibility::hideAsDecoration(avatars);
    // The box is two badges wide less the part they share. With a side of 40 and an overlap of 10
    // it would be 70 wide, and the partner's badge, moved to 30 below, would end exactly at its
    // edge.
    avatars->setFixedSize(2 * pair_metrics::avatarSide - pair_metrics::avatarOverlap,
                          pair_metrics::avatarSide);
    m_paired->own = new AvatarBadge({}, ZuvColor::you, avatars);
    m_paired->own->setObjectName(QStringLiteral("ownAvatar"));
    // Created after the own badge, so it lies on top where the two overlap: Qt stacks later
    // siblings above earlier ones.
    m_paired->partner = new AvatarBadge({}, ZuvColor::them, avatars);
    m_paired->partner->setObjectName(QStringLiteral("partnerAvatar"));
    m_paired->partner->move(pair_metrics::avatarSide - pair_metrics::avatarOverlap, 0);
    column.layout->addWidget(avatars, 0, Qt::AlignHCenter);

    m_paired->title = makeText({}, ZuvTypeStyle::of(ZuvType::body, FontWeight::bold, FontDesign::rounded),
                               SystemColor::primary, card, Qt::AlignCenter, true);
    m_paired->title->setObjectName(QStringLiteral("pairTitleLine"));
    column.layout->addWidget(m_paired->title);

    auto* status = new QHBoxLayout;
    status->setSpacing(paired_look::statusSpacing);
    m_paired->dot = new StatusDot(card);
    m_paired->dot->setObjectName(QStringLiteral("statusDot"));
    m_paired->status =
        makeText({}, ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold), SystemColor::secondary, card);
    m_paired->status->setObjectName(QStringLiteral("statusLabel"));
    // A stretch at both ends centres the dot and the label as a pair, whatever the length of the
    // status.
    status->addStretch(1);
    status->addWidget(m_paired->dot);
    status->addWidget(m_paired->status);
    status->addStretch(1);
    column.layout->addLayout(status);

    m_paired->inviteSection = buildInviteSection(card);
    column.layout->addWidget(m_paired->inviteSection);
    return card;
}

QWidget* PairView::buildInviteSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("inviteSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(invite_look::spacing);
    layout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(
        makeText(
            QStringLiteral("SHARE YOUR INVITE"),
            ZuvTypeStyle::of(ZuvType::micro, FontWeight::heavy).withTracking(invite_look::captionTracking),
            SystemColor::foreground.withOpacity(invite_look::captionOpacity), section, Qt::AlignCenter),
        0, Qt::AlignHCenter);
    m_paired->qr = new QrView(section);
    m_paired->qr->setObjectName(QStringLiteral("inviteQr"));
    layout->addWidget(m_paired->qr, 0, Qt::AlignHCenter);

    // Bare for now: it has no text, size or painter until applyPaired() gets a code. Until then it
    // is not seen, as the section around it is hidden when there is no code.
    auto* copyCode = new PressButton(section);
    copyCode->setObjectName(QStringLiteral("copyCode"));
    copyCode->setCursor(Qt::PointingHandCursor);
    copyCode->setFocusRingRadius(invite_look::codeHeight / 2.0);
    connect(copyCode, &QAbstractButton::clicked, this, &PairView::copyPairCode);
    layout->addWidget(copyCode, 0, Qt::AlignHCenter);
    m_paired->copyCode = copyCode;

    auto* links = new QHBoxLayout;
    links->setSpacing(invite_look::linkSpacing);
    const ZuvTypeStyle linkStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::bold);
    auto* copyLink = new TextButton(QStringLiteral("Copy link"), linkStyle, SystemColor::primary, section);
    copyLink->setObjectName(QStringLiteral("copyLink"));
    connect(copyLink, &QAbstractButton::clicked, this, [this] { m_model.copyInviteLink(); });
    auto* share = new TextButton(QStringLiteral("Share…"), linkStyle, SystemColor::primary, section);
    share->setObjectName(QStringLiteral("shareInvite"));
    // The share button is the menu's parent, so the menu goes when the button goes.
    auto* menu = new QMenu(share);
    menu->setObjectName(QStringLiteral("shareMenu"));
    QAction* copyAction = menu->addAction(QStringLiteral("Copy link"));
    copyAction->setObjectName(QStringLiteral("shareCopyLink"));
    connect(copyAction, &QAction::triggered, this, [this] { m_model.copyInviteLink(); });
    QAction* mailAction = menu->addAction(QStringLiteral("Send by e-mail"));
    mailAction->setObjectName(QStringLiteral("shareByMail"));
    connect(mailAction, &QAction::triggered, this, &PairView::shareByMail);
    // popup() opens the menu and returns at once, where exec() would wait here in a nested event
    // loop. The point is the button's lower left corner in screen coordinates, so the menu hangs
    // from the button.
    connect(share, &QAbstractButton::clicked, this,
            [share, menu] { menu->popup(share->mapToGlobal(QPoint(0, share->height()))); });
    links->addStretch(1);
    links->addWidget(copyLink);
    links->addWidget(share);
    links->addStretch(1);
    layout->addLayout(links);
    return section;
}

// The column has no spacing: the rows touch, and the dividers alone part them. A control is kept
// in m_paired if applyPaired() has to change it; the wallpaper and reconnect rows look the same
// for any content and are not kept.
QWidget* PairView::buildSettingsCard(QWidget* parent)
{
    const Column column = stageColumn(parent, 0, true, pair_metrics::settingsCardPadding);
    QWidget* card = column.widget;
    card->setObjectName(QStringLiteral("settingsCard"));
    QVBoxLayout* layout = column.layout;
    // Called between two rows and not after the last, so the card neither begins nor ends with a
    // divider.
    const auto separator = [card, layout] {
        layout->addWidget(new Divider(control_metrics::settingsDividerInset, card));
    };

    m_paired->presencePicker = makePicker(card);
    m_paired->presencePicker->setObjectName(QStringLiteral("menuBarStylePicker"));
    // The enum value is stored with the title as an int. Reading a choice back and selecting a
    // value both go by that number, so the order and the wording of the items can change freely.
    for (const MenuBarPresenceStyle style : allPresenceStyles)
        m_paired->presencePicker->addItem(presenceStyleTitle(style), int(style));
    connect(m_paired->presencePicker, &QComboBox::activated, this, [this](int index) {
        m_model.setMenuBarPresenceStyle(
            MenuBarPresenceStyle(m_paired->presencePicker->itemData(index).toInt()));
    });
    layout->addWidget(makeControlRow(
        QStringLiteral("paintpalette.fill"), QStringLiteral("Tray style"), m_paired->presencePicker,
        QStringLiteral("Choose how your zuv’s presence appears beside the heart"), card));
    separator();
    layout->addWidget(buildInboxColorPicker(card));
    separator();
    auto* wallpaper = new SettingsRow(QStringLiteral("photo.on.rectangle.angled"),
                                      QStringLiteral("Wallpaper"), false, card);
    wallpaper->setObjectName(QStringLiteral("settingsWallpaper"));
    connect(wallpaper, &QAbstractButton::clicked, this, &PairView::showWallpaperSettings);
    layout->addWidget(wallpaper);
    separator();
    m_paired->notifications = new SwitchView(card);
    m_paired->notifications->setObjectName(QStringLiteral("notificationToggle"));
    // The choice goes to the model, and applyPaired() sets the switch from the content that
    // follows, so what it shows is the model's answer.
    connect(m_paired->notifications, &SwitchView::toggleRequested, this,
            [this](bool wanted) { m_model.setNotificationsEnabled(wanted); });
    layout->addWidget(makeControlRow(
        QStringLiteral("bell.fill"), QStringLiteral("Rorazodov notifications"), m_paired->notifications,
        QStringLiteral("Show a desktop alert when your zuv sends a zuvmotion"), card));
    separator();
    auto* reconnect =
        new SettingsRow(QStringLiteral("arrow.clockwise"), QStringLiteral("Reconnect now"), false, card);
    reconnect->setObjectName(QStringLiteral("settingsReconnect"));
    connect(reconnect, &QAbstractButton::clicked, this, [this] { m_model.reconnect(); });
    layout->addWidget(reconnect);
    separator();
    auto* signOut = new SettingsRow(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                    QStringLiteral("Sign out on this computer"), false, card);
    signOut->setObjectName(QStringLiteral("settingsSignOut"));
    connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
    layout->addWidget(signOut);
    m_paired->signOut = signOut;
    separator();
    auto* remove = new SettingsRow(QStringLiteral("trash"), QStringLiteral("Delete pair"), true, card);
    remove->setObjectName(QStringLiteral("settingsDeletePair"));
    connect(remove, &QAbstractButton::clicked, this, &PairView::showUnpairConfirmation);
    layout->addWidget(remove);
    m_paired->deletePair = remove;
    return card;
}

// The picker's row and the two colour wells form one block, so to the settings card they are a
// single entry. The dividers before and after it stay right whether or not the wells are showing.
QWidget* PairView::buildInboxColorPicker(QWidget* parent)
{
    auto* block = new QWidget(parent);
    const QString tooltip =
        QStringLiteral("Choose alternating colors for inbox and sent rows on this computer");
    block->setToolTip(tooltip);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_paired->inboxPicker = makePicker(block);
    m_paired->inboxPicker->setObjectName(QStringLiteral("inboxColorPicker"));
    for (const InboxColorScheme scheme : allInboxColorSchemes)
        m_paired->inboxPicker->addItem(inboxColorSchemeTitle(scheme), int(scheme));
    connect(m_paired->inboxPicker, &QComboBox::activated, this, [this](int index) {
        m_model.setInboxColorScheme(InboxColorScheme(m_paired->inboxPicker->itemData(index).toInt()));
    });
    layout->addWidget(makeControlRow(QStringLiteral("rectangle.split.2x1.fill"),
                                     QStringLiteral("Inbox & sent colors"), m_paired->inboxPicker, tooltip,
                                     block));

    // This divider belongs to the wells, not to the card's rows. It is kept so that it can be
    // hidden along with them; left alone it would draw a second line right above the card's next
    // divider.
    m_paired->customDivider = new Divider(control_metrics::settingsDividerInset, block);
    layout->addWidget(m_paired->customDivider);
    auto* wells = new QWidget(block);
    wells->setObjectName(QStringLiteral("customColorWells"));
    wells->setAccessibleName(QStringLiteral("Custom alternating row colors"));
    keepTextHeight(wells, control_metrics::controlRowHeight);
    auto* row = new QHBoxLayout(wells);
    row->setContentsMargins(pair_metrics::colorWellSideInset, 0, pair_metrics::colorWellSideInset, 0);
    row->setSpacing(pair_metrics::colorWellSpacing);
    m_paired->first = new ColorWell(QStringLiteral("First"), wells);
    m_paired->first->setObjectName(QStringLiteral("customColorFirst"));
    m_paired->second = new ColorWell(QStringLiteral("Second"), wells);
    m_paired->second->setObjectName(QStringLiteral("customColorSecond"));
    // Both wells open the same picker; the slot tells it which of the two colours is being chosen.
    connect(m_paired->first, &QAbstractButton::clicked, this,
            [this] { pickCustomColor(CustomInboxColorSlot::first); });
    connect(m_paired->second, &QAbstractButton::clicked, this,
            [this] { pickCustomColor(CustomInboxColorSlot::second); });
    row->addStretch(1);
    row->addWidget(m_paired->first);
    row->addWidget(m_paired->second);
    row->addStretch(1);
    layout->addWidget(wells);
    m_paired->wells = wells;
    return block;
}

// Fills the paired screen from one content value. It can run again and again with the same value:
// the code's picture is made anew just when the code changes, and the pickers, dot and wells
// compare before they change anything.
void PairView::applyPaired(const PairScreenContent& content)
{
    PairedPage& page = *m_paired;
    page.own->setName(content.ownName);
    page.partner->setName(content.partnerName);
    page.title->setText(content.pairTitle);
    page.status->setText(content.partnerStatus);
    page.dot->setTone(content.statusTone);

    page.inviteSection->setVisible(content.inviteCode.has_value());
    // Drawing the QR code and remeasuring the button are saved for a new code. With code A, then
    // none, then A again, the section is shown, hidden and shown, and the picture is made once,
    // because shownCode still holds A. A different code B makes it anew.
    if (content.inviteCode && content.inviteCode != page.shownCode) {
        const QString& code = *content.inviteCode;
        // The QR code carries the full share link, while the button below shows the bare code. If
        // no image comes back, setImage() hides the picture and the button stays usable.
        page.qr->setImage(inviteQrImage(ZuvInvite::shareURL(code)));
        // The painter set below draws the code itself; the button's text carries the same code for
        // whatever reads it from the widget, such as a screen reader.
        page.copyCode->setText(code);
        const LabelRow row = codeRow(code);
        // Both closures outlive this call, so they hold their own copy of the row. The width is
        // the row's, rounded up, plus 14 on each side: a row 131.4 wide gives 132 + 28 = 160.
        page.copyCode->setPreferredSize([row] {
            return QSize(int(std::ceil(row.size().width())) + 2 * invite_look::codeSidePadding,
                         textScaled(invite_look::codeHeight));
        });
        page.copyCode->setLabelPainter([row](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            painter.fillPath(capsulePath(rect),
                             ZuvPalette::coralSoft.withOpacity(invite_look::codeFillOpacity).resolve(scheme));
            row.paint(painter, rect, scheme);
        });
        // Noted last, once the picture, text, size and painter all belong to this code, so that
        // the comparison above can take it as proof that they do.
        page.shownCode = code;
    }

    selectData(page.presencePicker, int(content.presenceStyle));
    selectData(page.inboxPicker, int(content.inboxColorScheme));
    // The wells and their divider follow the chosen scheme together. The colours are set below
    // even while hidden, so they are right at once when the custom scheme is picked.
    page.customDivider->setVisible(content.showsCustomColors());
    page.wells->setVisible(content.showsCustomColors());
    page.first->setColor(content.firstCustomColor);
    page.second->setColor(content.secondCustomColor);
    page.notifications->setOn(content.notificationsEnabled);
    // Deleting the pair and signing out contradict each other: one waits while the other runs.
    page.signOut->setEnabled(!content.isPairing);
    page.deletePair->setEnabled(!content.isPairing);
}
