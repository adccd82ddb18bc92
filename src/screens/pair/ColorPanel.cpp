/*
 * Builds the colour picker from the hue, tone and grey tables, with a hex field beside the
 * swatches for typed colours. A click on a swatch and Return in the field both end in pick, which
 * stores the colour, rewrites the field and emits colorPicked. The Done button only emits
 * doneRequested, so closing the panel is left to its owner.
 */
#include "ColorPanel.h"

#include "PairParts.h"

#include "kit/Cards.h"
#include "kit/Shapes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Taken from the hue table, so the grid follows it. The nine greys fill one row only because there
// are also nine hues; the two tables need the same length.
constexpr int columnCount = int(std::size(color_panel::hues));

// One swatch: its colour in a rounded square, ringed when it is the current colour.
class Swatch : public PressButton
{
public:
    Swatch(const QColor& color, QWidget* parent) : PressButton(parent), m_color(color)
    {
        setFixedSize(color_panel::swatchSide, color_panel::swatchSide);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(color.name());
        setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            // Drawn one unit inside the widget, because a pen is centred on its path and the
            // outline would be cut at the edge. A side of 26 leaves 24 for the square.
            const QRectF inset = rect.adjusted(1, 1, -1, -1);
            painter.setPen(QPen(soft_card_colors::stroke.resolve(scheme), 1));
            painter.setBrush(m_color);
            painter.drawPath(continuousRoundedRect(inset, color_panel::swatchRadius));
        });
    }

private:
    QColor m_color;
};

} // namespace

QList<QColor> colorPanelSwatches()
{
    QList<QColor> swatches;
    // The tone is the outer loop, which gives the row order the grid relies on: indexes 0 to 8
    // share the first tone and 9 starts the second. Hues are scaled to the range 0 to 1, so 120
    // becomes about 0.333.
    for (const color_panel::Tone& tone : color_panel::tones)
        for (const int hue : color_panel::hues)
            swatches.append(QColor::fromHsvF(float(hue / 360.0), float(tone.saturation), float(tone.value)));
    // With a saturation of 0 the hue has no effect, so the value alone runs from white at 1.0 to
    // black at 0.0.
    for (const double value : color_panel::greyValues)
        swatches.append(QColor::fromHsvF(0, 0, float(value)));
    return swatches;
}

ColorPanel::ColorPanel(const QColor& current, QWidget* parent) : QWidget(parent), m_current(current)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pair_metrics::formSpacing);
    auto* grid = new QGridLayout;
    grid->setSpacing(color_panel::swatchSpacing);
    const QList<QColor> swatches = colorPanelSwatches();
    for (int index = 0; index < swatches.size(); ++index) {
        auto* swatch = new Swatch(swatches[index], this);
        swatch->setObjectName(QStringLiteral("swatch-%1").arg(index));
        // The colour is captured by value, since the list is local to the constructor and gone by
        // the time of a click.
        connect(swatch, &QAbstractButton::clicked, this, [this, color = swatches[index]] { pick(color); });
        // Index 20, for example, lands in row 2, column 2, counted from 0.
        grid->addWidget(swatch, index / columnCount, index % columnCount);
    }
    layout->addLayout(grid);

    auto* row = new QHBoxLayout;
    m_hex = new ZuvField(QStringLiteral("#F25770"), this,
                         ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold, FontDesign::monospaced));
    row->addWidget(makeFieldCaption(QStringLiteral("HEX"), this, m_hex));
    m_hex->setObjectName(QStringLiteral("colorHex"));
    // Accepts partial input and a missing #, so the field can be cleared and typed into step by
    // step; completeness is tested on Return.
    m_hex->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), m_hex));
    // Written directly and not through pick, so opening the panel does not report a colour.
    m_hex->setText(current.name(QColor::HexRgb).toUpper());
    connect(m_hex, &QLineEdit::returnPressed, this, [this] {
        QString text = m_hex->text();
        if (!text.startsWith(u'#'))
            text.prepend(u'#');
        const QColor typed = QColor::fromString(text);
        // The length test is needed because Qt also reads short forms such as "#F57". Typing
        // "f25770" gives "#f25770", seven characters, and is picked; "#F57" is ignored and stays
        // in the field.
        if (typed.isValid() && text.size() == 7)
            pick(typed);
    });
    row->addWidget(m_hex, 1);
    auto* done = new TextButton(QStringLiteral("Done"), ZuvTypeStyle::of(ZuvType::label, FontWeight::bold),
                                SystemColor::primary, this);
    done->setObjectName(QStringLiteral("colorPanelDone"));
    connect(done, &QAbstractButton::clicked, this, &ColorPanel::doneRequested);
    row->addWidget(done);
    layout->addLayout(row);
}

void ColorPanel::pick(const QColor& color)
{
    // The colour and the field are set before the signal, so a slot that reads current() gets the
    // new value. Picking the same colour again still emits.
    m_current = color;
    m_hex->setText(color.toRgb().name(QColor::HexRgb).toUpper());
    Q_EMIT colorPicked(color);
}
