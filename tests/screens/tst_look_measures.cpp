// The screens measured against their numbers at 1x and 2x: the create cards' paddings, the inbox list's
// height against its 22 rows, the basin's rim on whole pixels, the reach of the door's, the note's and the
// magnet card's shadows on each side, the send tiles' edges against the receipt's, and the send tiles'
// phrases wrapped at word boundaries at the desktop's text size 1.5. Each picture is kept with its ratio in
// its name.
#include "FullRoom.h"
#include "ScreenTestKit.h"

#include "kit/Cards.h"
#include "kit/KitEnvironment.h"
#include "kit/Shadow.h"
#include "kit/controls/ScrollArea.h"
#include "screens/create/CreateWidgets.h"
#include "screens/home/HomeParts.h"
#include "screens/inbox/BasinInboxView.h"
#include "screens/inbox/BasinView.h"
#include "screens/inbox/InboxDrawing.h"
#include "screens/inbox/InboxWidgets.h"
#include "screens/send/LauncherDrawing.h"
#include "screens/send/LauncherSendView.h"
#include "screens/send/LauncherWidgets.h"

#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <climits>
#include <cmath>

using namespace screentest;
using namespace fullroom;

Q_DECLARE_METATYPE(ColorScheme)

namespace {

// One computer holding a room, started offline, and its popover on a section.
struct Screen
{
    Screen(CachedState state, AppSection section)
    {
        computer = std::make_unique<Computer>();
        computer->useStateInMemory(std::move(state));
        computer->keychain = offlineCredentials();
        computer->start();
        computer->model->setSelectedSection(section);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = &computer->timers;
        parts.context.clock = &computer->clock;
        root = std::make_unique<PopoverRoot>(*computer->model, std::move(parts));
        root->resize(popoverSize);
        root->show();
        root->popoverShown();
        QCoreApplication::processEvents();
    }
    template <class T = QWidget> T* find(const QString& name) { return visible<T>(root.get(), name); }
    QRectF inRoot(QWidget* widget) const
    {
        return QRectF(QPointF(widget->mapTo(root.get(), QPoint())), QSizeF(widget->size()));
    }

    std::unique_ptr<Computer> computer;
    std::unique_ptr<PopoverRoot> root;
};

QString ratioName(qreal ratio)
{
    return QString::number(ratio) + QLatin1Char('x');
}

bool save(const QImage& image, const QString& name)
{
    return image.save(artifactDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

int gray(QRgb pixel)
{
    return qGray(pixel);
}

// How far, in points, a shadow darkens the picture beyond an edge: stepping one device pixel at a time from
// the edge along `direction`, the last step still darker than the picture `limit` points out (where no shadow
// reaches) by at least `levels`.
qreal shadowReach(const QImage& image, QPointF edge, QPointF direction, qreal limit, int levels = 2)
{
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](qreal distance) {
        const QPointF p = (edge + direction * distance) * ratio;
        const QPoint pixel(int(std::floor(p.x())), int(std::floor(p.y())));
        return image.rect().contains(pixel) ? gray(image.pixel(pixel)) : -1;
    };
    const int clear = at(limit);
    if (clear < 0)
        return -1;
    qreal reach = 0;
    for (qreal distance = 1 / ratio; distance < limit - 2; distance += 1 / ratio)
        if (at(distance) >= 0 && at(distance) <= clear - levels)
            reach = distance;
    return reach;
}

// The fullest room, with `count` messages received today and read.
CachedState roomWithOpened(int count)
{
    CachedState state = fullRoom();
    QList<RorazodovMessage> opened;
    for (int i = 0; i < count; ++i)
        opened.append(received(i, true));
    state.snapshot->messages = RoomMessages(opened);
    return state;
}

// The fullest room, with a message of ours sent today: the send section shows its receipt.
CachedState roomWithReceipt()
{
    CachedState state = fullRoom();
    RorazodovMessage sent = received(7, false);
    sent.id = QStringLiteral("sent-1");
    sent.senderID = me;
    sent.recipientID = partner;
    state.snapshot->messages.append(sent);
    return state;
}

void ratioRows()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << qreal(1);
    QTest::newRow("2x") << qreal(2);
}

} // namespace

class LookMeasuresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        setLook(ColorScheme::light);
        QVERIFY(QDir().mkpath(artifactDir()));
    }
    void cleanup()
    {
        setLook(ColorScheme::light);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = 1;
        KitEnvironment::shared().setAppearance(appearance);
    }

    void createCardsArePaddedOnce_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("padding");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 2.0}) {
            QTest::newRow(qPrintable(QStringLiteral("credits %1").arg(ratioName(ratio))))
                << QStringLiteral("creditsCard") << 12 << ratio;
            QTest::newRow(qPrintable(QStringLiteral("words %1").arg(ratioName(ratio))))
                << QStringLiteral("wordsCard") << 16 << ratio;
        }
    }

    // The card's padding and nothing more between its edge and what it holds: in its children's places and
    // in the picture, the first ink inside the card's hairline.
    void createCardsArePaddedOnce()
    {
        QFETCH(QString, card);
        QFETCH(int, padding);
        QFETCH(qreal, ratio);
        Screen screen(fullRoom(), AppSection::create);
        auto* frame = screen.find<CardFrame>(card);
        QVERIFY(frame);
        QCOMPARE(frame->contentsMargins().top(), padding);
        int left = INT_MAX, top = INT_MAX;
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(frame)) {
                left = std::min(left, child->x());
                top = std::min(top, child->y());
            }
        QCOMPARE(left, padding);
        QCOMPARE(top, padding);

        const QImage image = pictureAt(frame, ratio);
        QVERIFY(save(image, QStringLiteral("look-%1-%2").arg(card, ratioName(ratio))));
        const QRgb fill = image.pixel(int(image.width() / 2), int(padding / 2.0 * ratio));
        const auto inkRow = [&](int y) {
            for (int x = int(padding * ratio); x < image.width() - int(padding * ratio); ++x)
                if (channelDistance(image.pixel(x, y), fill) > 48)
                    return true;
            return false;
        };
        int firstRow = -1;
        for (int y = int(std::ceil(3 * ratio)); y < image.height() && firstRow < 0; ++y)
            if (inkRow(y))
                firstRow = y;
        const qreal inkTop = firstRow / ratio;
        QVERIFY2(inkTop >= padding - 1 && inkTop <= padding + 5,
                 qPrintable(QStringLiteral("first ink %1 points below the card's top").arg(inkTop)));
    }

    void theInboxListEndsAtItsLastRow_data() { ratioRows(); }

    // 22 rows opened today: each as tall as its text at its own width, and the list's page ends the bottom
    // inset below the last of them, not a gap that grows with every row.
    void theInboxListEndsAtItsLastRow()
    {
        QFETCH(qreal, ratio);
        constexpr int rowCount = 22;
        Screen screen(roomWithOpened(rowCount), AppSection::inbox);
        auto* inbox = screen.find<BasinInboxView>(QStringLiteral("inboxView"));
        QVERIFY(inbox);
        QWidget* page = inbox->scrollArea()->widget();
        QVERIFY(page);
        const QList<InboxRowView*> rows = inbox->openedList()->findChildren<InboxRowView*>();
        QCOMPARE(rows.size(), rowCount);
        int lastBottom = 0;
        for (InboxRowView* row : rows) {
            QCOMPARE(row->height(), row->heightForWidth(row->width()));
            lastBottom = std::max(lastBottom, row->mapTo(page, QPoint(0, row->height())).y());
        }
        const int gap = page->height() - lastBottom;
        QVERIFY2(gap == int(inbox_metrics::contentBottomInset),
                 qPrintable(QStringLiteral("%1 points below the last row").arg(gap)));
        QScrollBar* bar = inbox->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QVERIFY(save(pictureAt(screen.root.get(), ratio),
                     QStringLiteral("look-inbox-22-rows-end-%1").arg(ratioName(ratio))));
    }

    void theBasinsRimIsCentredOnItsPixels_data() { ratioRows(); }

    // The outline, kept as a picture, lands where it is drawn: its two walls alike, however the picture's
    // margin falls on the pixels.
    void theBasinsRimIsCentredOnItsPixels()
    {
        QFETCH(qreal, ratio);
        const QSize canvas(200, 140);
        const QRectF basin(20, 10, 160, 110);
        QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            BasinDrawing::paintBasin(painter, basin, ColorScheme::light);
        }
        QVERIFY(save(image, QStringLiteral("look-basin-rim-%1").arg(ratioName(ratio))));
        // Across the middle row: the darkest pixel of each wall and where it lies.
        const int y = int(basin.center().y() * ratio);
        const auto wall = [&](int from, int to) {
            int darkest = 256, place = -1;
            for (int x = from; x != to; x += from < to ? 1 : -1)
                if (gray(image.pixel(x, y)) < darkest) {
                    darkest = gray(image.pixel(x, y));
                    place = x;
                }
            return std::pair(darkest, place);
        };
        const int middle = image.width() / 2;
        const auto [leftDarkest, leftPlace] = wall(0, middle);
        const auto [rightDarkest, rightPlace] = wall(image.width() - 1, middle);
        QVERIFY2(std::abs(leftDarkest - rightDarkest) <= 3,
                 qPrintable(QStringLiteral("walls at %1 and %2").arg(leftDarkest).arg(rightDarkest)));
        // Symmetric about the basin's centre.
        const qreal centre = basin.center().x() * ratio - 0.5;
        QVERIFY2(std::abs((centre - leftPlace) - (rightPlace - centre)) <= 1,
                 qPrintable(QStringLiteral("walls at pixels %1 and %2").arg(leftPlace).arg(rightPlace)));
    }

    void shadowsReachAsFarAsTheyFall_data() { ratioRows(); }

    // The door's and the daily note's shadows, measured along their sides: they fade out over their reach
    // instead of ending at their widgets' edges. In the light look, where a shadow of a few hundredths of
    // black shows on the page at all.
    void shadowsReachAsFarAsTheyFall()
    {
        QFETCH(qreal, ratio);
        Screen screen(fullRoom(), AppSection::home);
        QWidget* door = screen.find(QStringLiteral("fridgeDoor"));
        QWidget* note = screen.find(QStringLiteral("dailyNote"));
        QVERIFY(door && note);
        const QImage image = pictureAt(screen.root.get(), ratio);
        QVERIFY(save(image, QStringLiteral("look-home-shadows-%1").arg(ratioName(ratio))));
        // The door: along its bottom, and its sides below the rounded corners, as far as the room beside it.
        const QRectF doorRect = screen.inRoot(door);
        const QMarginsF doorBleed = shadowBleed(home_shadows::door);
        // Below it, as far as the room above the unread pill.
        QWidget* unread = screen.find(QStringLiteral("unreadButton"));
        const qreal roomBelow =
            unread ? screen.inRoot(unread).top() - doorRect.bottom() - 1 : doorBleed.bottom() + 6;
        const qreal below = shadowReach(image, QPointF(doorRect.center().x(), doorRect.bottom()), {0, 1},
                                        std::min(doorBleed.bottom() + 6, roomBelow));
        QVERIFY2(below >= std::min(doorBleed.bottom(), roomBelow) / 3,
                 qPrintable(QStringLiteral("door, below: %1 of %2").arg(below).arg(roomBelow)));
        const qreal sideRoom = doorRect.left();
        const QPointF side(0, doorRect.bottom() - home_metrics::doorRadius - 4);
        const qreal left = shadowReach(image, QPointF(doorRect.left(), side.y()), {-1, 0},
                                       std::min(doorBleed.left() + 6, sideRoom - 1));
        const qreal right = shadowReach(image, QPointF(doorRect.right(), side.y()), {1, 0},
                                        std::min(doorBleed.right() + 6, sideRoom - 1));
        QVERIFY2(left >= 3 && right >= 3,
                 qPrintable(QStringLiteral("door, left %1, right %2").arg(left).arg(right)));

        // The note: below its middle, past the 4 points its button keeps around it.
        const QRectF noteRect = screen.inRoot(note).adjusted(noteRoom, noteRoom, -noteRoom, -noteRoom);
        const QMarginsF noteBleed = shadowBleed(home_shadows::note);
        const qreal noteBelow = shadowReach(image, QPointF(noteRect.center().x(), noteRect.bottom()), {0, 1},
                                            noteBleed.bottom() + 6, 1);
        QVERIFY2(noteBelow > noteRoom + 1, qPrintable(QStringLiteral("note, below: %1").arg(noteBelow)));
    }

    void theMagnetCardsShadowFallsAround_data() { ratioRows(); }

    void theMagnetCardsShadowFallsAround()
    {
        QFETCH(qreal, ratio);
        Screen screen(fullRoom(), AppSection::home);
        // An opened one: a sealed magnet leads to the inbox instead.
        MagnetButton* magnet = nullptr;
        for (MagnetButton* button : screen.root->findChildren<MagnetButton*>())
            if (!button->isSealed() && button->isVisibleTo(screen.root.get()))
                magnet = button;
        QVERIFY(magnet);
        QTest::mouseClick(magnet, Qt::LeftButton, {}, magnet->rect().center());
        QWidget* card = nullptr;
        QTRY_VERIFY((card = screen.find(QStringLiteral("magnetCard"))));
        QTest::qWait(400);
        const QImage image = pictureAt(screen.root.get(), ratio);
        QVERIFY(save(image, QStringLiteral("look-home-card-shadow-%1").arg(ratioName(ratio))));
        const QRectF rect = screen.inRoot(card);
        const QMarginsF bleed = magnetCardShadowBleed();
        const qreal below =
            shadowReach(image, QPointF(rect.center().x(), rect.bottom()), {0, 1}, bleed.bottom() + 6, 2);
        QVERIFY2(below >= bleed.bottom() / 2, qPrintable(QStringLiteral("card, below: %1").arg(below)));
        // Beside it, as far as the door reaches (past it lies the page, of another colour).
        const QRectF door = screen.inRoot(screen.find(QStringLiteral("fridgeDoor")));
        const qreal middle = rect.center().y();
        const qreal left = shadowReach(image, QPointF(rect.left(), middle), {-1, 0},
                                       std::min(bleed.left() + 6, rect.left() - door.left() - 2), 1);
        const qreal right = shadowReach(image, QPointF(rect.right(), middle), {1, 0},
                                        std::min(bleed.right() + 6, door.right() - rect.right() - 2), 1);
        QVERIFY2(left >= 3 && right >= 3,
                 qPrintable(QStringLiteral("card, left %1, right %2").arg(left).arg(right)));
    }

    void sendTilesLineUpWithTheReceipt_data() { ratioRows(); }

    // The tiles' outer edges are the receipt's, scrolling or not, and the grid is centred under it.
    void sendTilesLineUpWithTheReceipt()
    {
        QFETCH(qreal, ratio);
        Screen screen(roomWithReceipt(), AppSection::send);
        auto* view = screen.find<LauncherSendView>(QStringLiteral("launcherSendView"));
        QVERIFY(view);
        QTRY_VERIFY(view->receipt()->isVisible());
        QVERIFY(save(pictureAt(screen.root.get(), ratio),
                     QStringLiteral("look-send-receipt-%1").arg(ratioName(ratio))));
        const QRectF receipt = screen.inRoot(view->receipt());
        qreal left = 1e9, right = -1e9;
        for (QAbstractButton* tile : view->findChildren<QAbstractButton*>())
            if ((tile->objectName().startsWith(QStringLiteral("tile-")) ||
                 tile->objectName() == QStringLiteral("createTile")) &&
                tile->isVisibleTo(view)) {
                const QRectF place = screen.inRoot(tile);
                left = std::min(left, place.left());
                right = std::max(right, place.right());
            }
        QVERIFY2(std::abs(left - receipt.left()) <= 1 && std::abs(right - receipt.right()) <= 1,
                 qPrintable(QStringLiteral("tiles %1 to %2, receipt %3 to %4")
                                .arg(left)
                                .arg(right)
                                .arg(receipt.left())
                                .arg(receipt.right())));
    }

    void sendTilesWrapAtWordsAtALargerTextSize_data() { ratioRows(); }

    // At the desktop's text size 1.5 each phrase breaks between words; a word too wide for its column is
    // shrunk rather than broken.
    void sendTilesWrapAtWordsAtALargerTextSize()
    {
        QFETCH(qreal, ratio);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = 1.5;
        KitEnvironment::shared().setAppearance(appearance);
        Screen screen(fullRoom(), AppSection::send);
        auto* view = screen.find<LauncherSendView>(QStringLiteral("launcherSendView"));
        QVERIFY(view);
        QVERIFY(save(pictureAt(screen.root.get(), ratio),
                     QStringLiteral("look-send-text-1.5-%1").arg(ratioName(ratio))));
        int checked = 0;
        for (DefinitionTileButton* tile : view->findChildren<DefinitionTileButton*>()) {
            const DefinitionTileFace face = tile->face();
            const DefinitionTileLayout layout = definitionTileLayout(QRectF(tile->rect()), face);
            QVERIFY2(!layout.lines.cut, qPrintable(face.text));
            QCOMPARE(layout.lines.lines.join(QLatin1Char(' ')), face.text.simplified());
            ++checked;
        }
        QVERIFY(checked > 3);
    }

    void createsPreviewWrapsAtWords_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<qreal>("ratio");
        const QList<std::pair<const char*, QString>> phrases{
            {"a long word", QStringLiteral("a supercalifragilisticexpialidocious hug")},
            {"many words", QStringLiteral("thinking of you all day long my dear sweet zuv")},
        };
        for (const auto& [name, phrase] : phrases)
            for (const qreal textScale : {1.0, 1.5})
                for (const qreal ratio : {1.0, 2.0})
                    QTest::newRow(qPrintable(QStringLiteral("%1, text size %2, %3")
                                                 .arg(QLatin1String(name))
                                                 .arg(textScale)
                                                 .arg(ratioName(ratio))))
                        << phrase << textScale << ratio;
    }

    // The phrase in create's preview tile, as the send tiles show theirs: whole words on each line and every
    // word there, a word too wide for the column shrunk rather than broken, at the normal text size and 1.5.
    void createsPreviewWrapsAtWords()
    {
        QFETCH(QString, phrase);
        QFETCH(qreal, textScale);
        QFETCH(qreal, ratio);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = textScale;
        KitEnvironment::shared().setAppearance(appearance);
        Screen screen(fullRoom(), AppSection::create);
        auto* field = screen.root->findChild<PhraseField*>();
        auto* preview = screen.root->findChild<PreviewRow*>(QStringLiteral("previewRow"));
        QVERIFY(field && preview);
        field->setFocus();
        QTest::keyClicks(field, phrase);
        QCoreApplication::processEvents();
        QCOMPARE(preview->content().text, phrase);
        // Shown once its entrance has played and the page has laid it out at the height its lines take.
        QTRY_COMPARE(preview->pose().opacity, 1.0);
        QTRY_COMPARE(preview->height(), preview->heightForWidth(preview->width()));
        QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
        QVERIFY(save(pictureAt(preview, ratio), QStringLiteral("look-create-preview-%1-%2-%3")
                                                    .arg(tag.replace(QLatin1Char(' '), QLatin1Char('-')))
                                                    .arg(textScale)
                                                    .arg(ratioName(ratio))));
        const FittedLines lines = preview->textLines(preview->width());
        QVERIFY2(!lines.cut, qPrintable(lines.lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.lines.join(QLatin1Char(' ')), phrase);
    }
};

QTEST_MAIN(LookMeasuresTest)
#include "tst_look_measures.moc"
