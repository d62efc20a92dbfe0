/*
 * Drives the kit's buttons and path bar through synthetic events and checks the result two ways:
 * by the state the widgets report and by the pixels they draw. Enter and leave events go straight
 * to a widget, so opacity can be tested without a real pointer. Drawing is forced with grab() or
 * render(), and pixels are then judged against a background sample from the same image. The path
 * bar tests hand their cells to the control first and read them back from it, since position,
 * highlight and overlap are asked of the placed cells.
 */
#include "GMTestMain.h"
#include "kit/GMStoreReviewController.h"
#include "kit/cells/GMButtonCell.h"
#include "kit/controls/GMMouseOverButton.h"
#include "kit/controls/GMPathControl.h"
#include "kit/controls/GMShowOnHoverPopUpButton.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/drawing/ImageFunctions.h"

#include <QDir>
#include <QEnterEvent>
#include <QSignalSpy>

namespace {

// sendEvent delivers at once, so the handler has run by the time this returns and the caller can
// check its effect on the next line. The position is given in local, scene and global terms
// because QEnterEvent carries all three.
void sendEnter(QWidget *widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// Compares grey levels, not colours, with a tolerance for antialiasing: against a background of
// 240, a pixel of 229 still counts as background and one of 228 counts as ink. A coloured pixel of
// the same grey level would pass as background.
bool isBackground(QRgb pixel, QRgb background)
{
    return qAbs(qGray(pixel) - qGray(background)) < 12;
}

} // namespace

class TestKitButtons : public QObject
{
    Q_OBJECT

private slots:
    void mouseOverButtonFades()
    {
        GMMouseOverButton button(QStringLiteral("Play"));
        button.setAlphaValue(0.4); // as its interface sets it
        QCOMPARE(button.alphaValue(), 0.4);
        sendEnter(&button);
        // The target changes at once while the alpha follows over time, which is why the alpha is
        // awaited with QTRY_COMPARE. Leaving must bring back the 0.4 set earlier, not zero.
        QCOMPARE(button.targetAlphaValue(), 1.0);
        QTRY_COMPARE(button.alphaValue(), 1.0);
        sendLeave(&button);
        QCOMPARE(button.targetAlphaValue(), 0.4);
        QTRY_COMPARE(button.alphaValue(), 0.4);
    }

    void hoverPopUpShowsOnlyWithAlt()
    {
        GMShowOnHoverPopUpButton button;
        // Fully visible until the mouse first leaves.
        QCOMPARE(button.layerOpacity(), 1.0);
        button.mouseEnteredWithModifiers(Qt::NoModifier);
        QCOMPARE(button.layerOpacity(), 1.0);
        sendLeave(&button);
        QCOMPARE(button.layerOpacity(), 0.0);
        button.mouseEnteredWithModifiers(Qt::ShiftModifier);
        QCOMPARE(button.layerOpacity(), 0.0);
        // Shift alone left the button hidden, so Alt is what reveals it, and an extra modifier
        // beside it must not prevent that. The revealed opacity is 0.6, not the initial 1.0.
        button.mouseEnteredWithModifiers(Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(button.layerOpacity(), 0.6);
        button.mouseExited();
        QCOMPARE(button.layerOpacity(), 0.0);
    }

    void cellButtonTakesTheFixedHeight()
    {
        GMCellButton button(QStringLiteral("Start"));
        button.resize(120, 30);
        // The pieces do not exist until the button is first drawn. The grab below both cuts them
        // and brings the requested height of 30 to the fixed one, while the width of 120 stays.
        QVERIFY(button.cell().gmLeftImage().isNull());
        const QImage drawn = button.grab().toImage();
        Q_UNUSED(drawn);
        QCOMPARE(button.height(), GMButtonCell::kHeight);
        QCOMPARE(button.width(), 120);
        QCOMPARE(button.cell().gmLeftImage().size(), QSize(8, 44));
        QCOMPARE(button.cell().gmRightImagePressed().size(), QSize(8, 44));
        // The middle is what remains of the background once the two end pieces, 8 wide each, are
        // taken off: a background 20 wide would leave 4.
        QCOMPARE(button.cell().gmMiddleImage().size(),
                 QSize(button.cell().gmBackgroundImage().width() - 16, 44));
        // The pieces are cut once.
        const qint64 key = button.cell().gmLeftImage().cacheKey();
        // Draws a second time. An image cut anew would carry another cache key even with equal
        // pixels, so an unchanged key shows that the first piece was kept.
        button.grab();
        QCOMPARE(button.cell().gmLeftImage().cacheKey(), key);
    }

    void pressedCellButtonDrawsThePressedPieces()
    {
        GMCellButton button;
        button.resize(100, 44);
        const QImage normal = button.grab().toImage();
        button.setDown(true);
        const QImage pressed = button.grab().toImage();
        // (50, 22) is the centre of the 100 x 44 button. No title is given, so the comparison is
        // between the backgrounds: pressed must be darker.
        QVERIFY(qGray(pressed.pixel(50, 22)) < qGray(normal.pixel(50, 22)));
    }

    void pathBarDrawsArrowsBetweenComponents()
    {
        GMPathControl control;
        std::vector<GMPathComponentCell> cells(3);
        QObject page;
        cells[0].setTitle(QStringLiteral("Library"));
        cells[1].setTitle(QStringLiteral("Chapter"));
        cells[2].setTitle(QStringLiteral("Page"));
        cells[2].setItem(&page);
        control.setPathComponentCells(std::move(cells));
        control.resize(400, 24);
        // The local vector has been moved from, so the cells are read back from the control from
        // here on.
        const auto &placed = control.pathComponentCells();
        QVERIFY(placed[0].isFirstItem() && !placed[0].isLastItem());
        QVERIFY(placed[2].isLastItem() && placed[2].isHighlighted());
        QVERIFY(!placed[1].isHighlighted());
        QCOMPARE(placed[1].overlapAmount(), 12.0);
        QCOMPARE(control.rectOfPathComponentCell(1).left(),
                 control.rectOfPathComponentCell(0).right() - GMPathComponentCell::kOverlapAmount);

        const QImage image = control.grab().toImage();
        // The top right corner serves as the background sample, so the components must not reach
        // it.
        const QRgb background = image.pixel(image.width() - 1, 0);
        auto arrowDrawn = [&](int index) {
            const QRectF frame = control.rectOfPathComponentCell(index);
            // The window searched for the arrow starts 12 left of the component's right edge and
            // is centred on the bar's height: with a height of 24 it covers rows 5 to 18. One
            // pixel of ink in it is enough. Widget coordinates are used as pixel coordinates,
            // which needs a grab at scale 1.
            const QRect arrow(int(frame.right() - 12), int(control.height() * 0.5 - 7), 6, 14);
            for (int y = arrow.top(); y <= arrow.bottom(); ++y) {
                for (int x = arrow.left(); x <= arrow.right(); ++x) {
                    if (!isBackground(image.pixel(x, y), background))
                        return true;
                }
            }
            return false;
        };
        QVERIFY(arrowDrawn(0));
        QVERIFY(arrowDrawn(1));
        QVERIFY(!arrowDrawn(2));

        // The spy has to be connected before the click, or the signal would go unrecorded. It must
        // carry the component's index and the item set on that cell.
        QSignalSpy clicked(&control, &GMPathControl::pathComponentClicked);
        const QPointF inLast = control.rectOfPathComponentCell(2).center();
        QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, inLast.toPoint());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().at(0).toInt(), 2);
        QCOMPARE(clicked.first().at(1).value<QObject *>(), &page);
    }

    void lastComponentIsMeasuredInBold()
    {
        GMPathControl control;
        std::vector<GMPathComponentCell> cells(2);
        cells[0].setTitle(QStringLiteral("Wörterbuch Übungen"));
        cells[1].setTitle(QStringLiteral("Wörterbuch Übungen"));
        control.setPathComponentCells(std::move(cells));
        const auto &placed = control.pathComponentCells();
        // The same title, drawn bold at the end, takes more room than the plain one before it.
        QVERIFY(placed[1].widthForTitle() > placed[0].widthForTitle());
        QFont bold = control.font();
        bold.setBold(true);
        QTextCharFormat attributes;
        attributes.setFont(bold);
        // The title rectangle is the component's width without the 6 of padding at each side and
        // the overlap. A title 100 wide makes a component of 112 plus the overlap, and its
        // rectangle comes back to 100.
        QCOMPARE(placed[1].titleRectForBounds(control.rectOfPathComponentCell(1)).width(),
                 placed[1].widthForTitle() - 2 * 6 - GMPathComponentCell::kOverlapAmount);
        QCOMPARE(placed[1].widthForTitle(),
                 6 + GMTextMeasurer::widthWithAttributes(placed[1].title(), attributes) + 6 +
                     GMPathComponentCell::kOverlapAmount);
    }

    void pathBarScreenshot_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }

    void pathBarScreenshot()
    {
        QFETCH(qreal, ratio);
        GMPathControl control;
        std::vector<GMPathComponentCell> cells(3);
        cells[0].setTitle(QStringLiteral("Library"));
        cells[1].setTitle(QStringLiteral("Französisch"));
        cells[2].setTitle(QStringLiteral("Lektion 3: Küche"));
        cells[0].setImage(GMNamedImage(QStringLiteral("GlosmFile"), ratio));
        cells[1].setImage(GMNamedImage(QStringLiteral("album"), ratio));
        cells[2].setImage(GMNamedImage(QStringLiteral("page"), ratio));
        control.setPathComponentCells(std::move(cells));
        control.resize(control.sizeHint());
        QImage shot(control.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so the bar's window colour is laid down first; the
        // background sample below depends on it.
        shot.fill(control.palette().color(QPalette::Window));
        control.render(&shot);
        shot.setDevicePixelRatio(1);
        // The bold last title ends inside the bar: its last column of ink lies left of the edge.
        const QRgb background = shot.pixel(shot.width() - 1, 0);
        // Columns are visited from left to right, so the last assignment is the rightmost ink. The
        // value stays -1 if nothing was drawn, which the first check below catches.
        int rightmostInk = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (!isBackground(shot.pixel(x, y), background))
                    rightmostInk = x;
        QVERIFY(rightmostInk > 0);
        QVERIFY(rightmostInk < shot.width() - 1);
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("path-bar@%1x.png").arg(ratio))));
    }

    void componentTitleIsCentredVertically_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("small") << 9.0;
        QTest::newRow("regular") << 13.0;
        QTest::newRow("large") << 28.0;
    }

    void componentTitleIsCentredVertically()
    {
        QFETCH(qreal, pointSize);
        GMPathComponentCell cell;
        cell.setTitle(QStringLiteral("Vocabulaire"));
        QFont font;
        font.setPointSizeF(pointSize);
        cell.setFont(font);
        const QRectF title = cell.titleRectForBounds(QRectF(10, 5, 200, 40));
        // The bounds start at 5 and are 40 high, so their middle is 5 + 20 = 25, whatever the
        // point size.
        QVERIFY(qAbs(title.center().y() - 25) < 0.01);
    }

    void storeReviewAsksNothing()
    {
        GMStoreReviewController::eventuallyRequestReview();
        // No window may be open after the call. The widgets of the other tests live on the stack
        // and are gone when their test returns, so they do not disturb this count.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

GM_TEST_MAIN(TestKitButtons)
#include "TestKitButtons.moc"
