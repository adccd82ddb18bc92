/*
 * Lists a fixed number of classics as painted rows under a header. The rows are made once, hidden,
 * and setClassics fills and shows as many as there are classics for. A row keeps its own classic
 * and draws from it: the emoji at the left, the count at the right and the text in what lies
 * between. Colours are looked up while painting, so a change of appearance needs a repaint and
 * nothing more.
 */
#include "screens/play/ClassicsCard.h"

#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/TextMeasures.h"
#include "screens/play/PlayRules.h"
#include "screens/play/PlayWidgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace classics_metrics {
constexpr qreal padding = 12;
constexpr int spacing = 9;
} // namespace classics_metrics

ZuvTypeStyle textStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold, FontDesign::rounded);
}

ZuvTypeStyle countStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::bold, FontDesign::rounded);
}

} // namespace

ClassicRow::ClassicRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("classicRow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void ClassicRow::setClassic(const ClassicDefinition& classic)
{
    // The accessible texts are set before the equality test, so that a first classic equal to the
    // default one still gets them.
    setAccessibleName(classic.definition.emoji + QLatin1Char(' ') + classic.definition.text);
    setAccessibleDescription(QString::number(classic.uses) + QStringLiteral(" partner uses"));
    if (classic == m_classic)
        return;
    m_classic = classic;
    update();
}

QSize ClassicRow::sizeHint() const
{
    // The taller of emoji and text line decides: 19 * 1.25 = 23.75, rounded up to 24 unless the
    // text's line is taller. The 200 is only a hint, as the width expands.
    const qreal height =
        std::max(emojiSize * 1.25, text_measures::lineMetrics(textStyle().font()).lineSpacing);
    return QSize(200, int(std::ceil(height)));
}

QRectF ClassicRow::countRect() const
{
    const TextMetrics metrics(countStyle().font());
    const qreal width = std::ceil(metrics.horizontalAdvance(QString::number(m_classic.uses)));
    return QRectF(width > 0 ? rect().width() - width : rect().width(), 0, width, rect().height());
}

void ClassicRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QRectF bounds = rect();
    // The leading :: reaches the function, which the class's own emojiSize constant would hide.
    const QSizeF emoji = ::emojiSize(m_classic.definition.emoji, emojiSize);
    paintEmoji(painter, QPointF(emoji.width() / 2, bounds.center().y()), m_classic.definition.emoji,
               emojiSize);
    const QRectF count = countRect();
    painter.setFont(countStyle().font());
    painter.setPen(play_rules::classicCountColor(m_classic.uses).resolve(scheme));
    paintText(painter, count, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_classic.uses));
    const qreal textLeft = emoji.width() + spacing;
    // In a row 200 wide with an emoji of 24 and a count of 15, the text starts at 32 and gets 185
    // - 8 - 32 = 145. A row too narrow for its parts gives 0, not a negative width.
    const qreal textWidth = std::max<qreal>(0, count.left() - spacing - textLeft);
    const TextMetrics metrics(textStyle().font());
    painter.setFont(textStyle().font());
    painter.setPen(ZuvColor::ink.resolve(scheme));
    paintText(painter, QRectF(textLeft, 0, textWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
              metrics.elidedText(m_classic.definition.text, Qt::ElideRight, textWidth));
}

ClassicsCard::ClassicsCard(QWidget* parent) : CardFrame(SoftCard{classics_metrics::padding}, parent)
{
    setObjectName(QStringLiteral("classicsCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(classics_metrics::spacing);
    auto* header = new QHBoxLayout;
    auto* title =
        new PlayText(ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded), ZuvColor::ink);
    title->markAsHeading();
    title->setText(QStringLiteral("Classics Cabinet"));
    // The title keeps the width of its words; the note beside it takes what is left and wraps when short.
    QSizePolicy titlePolicy = title->sizePolicy();
    titlePolicy.setHorizontalPolicy(QSizePolicy::Minimum);
    title->setSizePolicy(titlePolicy);
    auto* note = new PlayText(ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold), ZuvColor::inkSecondary);
    note->setText(QStringLiteral("partner uses"));
    note->setAlignment(Qt::AlignRight);
    header->addWidget(title);
    header->addWidget(note, 1);
    layout->addLayout(header);
    for (int i = 0; i < play_rules::classicsShown; ++i) {
        auto* row = new ClassicRow;
        // Hidden outright, so that showing the card doesn't bring up rows that have no classic
        // yet.
        row->hide();
        layout->addWidget(row);
        m_rows << row;
    }
}

void ClassicsCard::setClassics(const QList<ClassicDefinition>& classics)
{
    // Goes over the rows, not the list: classics past the last row are left out, and rows past the
    // last classic are hidden but keep their old content.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool shown = i < classics.size();
        if (shown)
            m_rows[i]->setClassic(classics[i]);
        m_rows[i]->setVisible(shown);
    }
}

QList<ClassicRow*> ClassicsCard::rows() const
{
    QList<ClassicRow*> shown;
    // isHidden asks about the row itself; isVisible would also be false for a filled row while the
    // card is off screen.
    for (ClassicRow* row : m_rows)
        if (!row->isHidden())
            shown << row;
    return shown;
}
