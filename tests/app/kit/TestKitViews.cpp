/*
 * Checks the kit's widgets and helpers by driving them directly and reading back what they
 * painted, reported or changed. Most painting tests render a widget into a transparent image and
 * look at single pixels, while event tests build Qt events by hand and send them synchronously.
 * Small subclasses and delegates near the top count calls or record file paths, and a fake input
 * source service stands in for the keyboard layouts of the system. Tests that install that service
 * share one global slot, so they must clear it again before they end. Slots with a matching
 * "_data" slot run once per row of its table.
 */
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "kit/cells/GMRoundPlayButtonCell.h"
#include "kit/containers/GMColoredOverlayView.h"
#include "kit/containers/KZInspectorHeaderView.h"
#include "kit/containers/KZInspectorView.h"
#include "kit/containers/KZInspectorViewContainer.h"
#include "kit/containers/KZUIFlippedView.h"
#include "kit/containers/LernixColoredWindowView.h"
#include "kit/controls/GMLCDBox.h"
#include "kit/controls/GMSymbolView.h"
#include "kit/fields/GMInputSourceService.h"
#include "kit/fields/LernixGrowingTextField.h"
#include "kit/fields/LernixTextField.h"
#include "kit/media/GMPosterFrameCatcher.h"
#include "kit/media/KZUIDropView.h"
#include "kit/media/LernixImageView.h"
#include "kit/media/LernixMovieView.h"
#include "kit/transformers/ContainerTransformers.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <utility>

namespace {

// The widget's own painting on a transparent image, without its background.
QImage paint(QWidget &widget)
{
    // Pixels the widget leaves alone keep alpha 0, which is what isBlank() and the alpha checks in
    // the tests rely on.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the palette background out of the image;
    // otherwise an empty widget could look painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares red, green and blue one by one and ignores alpha. A transparent pixel reads as black
// here, so tests that need real paint check the alpha as well.
bool near(QColor actual, QColor expected, int tolerance = 4)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// Stops at the first pixel with any opacity. An image without pixels counts as blank, because the
// loops never run.
bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Judges a file by its suffix alone, in lower case, so the paths used in the tests need not exist
// on disk.
class PictureDropView : public KZUIDropView
{
public:
    using KZUIDropView::KZUIDropView;
    bool canDropFile(const QString &path) const override { return path.endsWith(QLatin1String(".png")); }
};

// Differs from its base only in refusing selection, so notSelectableAreaTakesNoFocus() tests that
// one property.
class NotSelectableDropView : public PictureDropView
{
public:
    using PictureDropView::PictureDropView;
    bool isSelectable() const override { return false; }
};

// Keeps the paths in the order they arrive, so a test can tell both which file was reported and
// how many reports there were.
class DropDelegate : public QObject, public KZUIDropViewDelegate
{
public:
    void dropViewSetFilename(KZUIDropView *, const QString &path) override { paths.append(path); }
    QStringList paths;
};

// The caller owns the returned object. An empty list still gives a valid object, just without
// URLs, which is the "none" case of the drop area.
QMimeData *filesMime(const QStringList &files)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime->setUrls(urls);
    return mime;
}

// Returns whether the view accepted the drag. sendEvent() delivers before it returns, so the
// result can be read from the event at once.
bool enter(QWidget &view, const QStringList &files)
{
    // The event keeps only a plain pointer to the data, so the data has to be declared first and
    // outlive it.
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

// Counterpart of enter() for the drop itself. It only sends the drop, so a test that wants a whole
// drag calls enter() first.
bool drop(KZUIDropView &view, const QStringList &files)
{
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

// Counts the header clicks that reach the container and still runs the base method, so its effect
// on the panel can be checked too.
class CountingContainer : public KZInspectorViewContainer
{
public:
    void toggleCollapse(QObject *sender) override
    {
        ++toggles;
        KZInspectorViewContainer::toggleCollapse(sender);
    }
    int toggles = 0;
};

// Counts requests for the full picture that could be met: a request made while
// canDisplayFullImage() is false adds 0. The base method is not called, so the key and mouse tests
// open no full-size display.
class CountingImageView : public LernixImageView
{
public:
    using LernixImageView::LernixImageView;
    void displayFullImage() override { fullImages += canDisplayFullImage() ? 1 : 0; }
    int fullImages = 0;
};

// Records dropped files and counts removals separately, so a test can also see that the other kind
// of call did not happen.
class ImageDelegate : public QObject, public LernixImageViewDelegate
{
public:
    void imageViewDidReceiveDraggedImageFile(LernixImageView *, const QString &path) override
    {
        files.append(path);
    }
    void removeImage(QObject *) override { ++removals; }
    QStringList files;
    int removals = 0;
};

// Layouts of the test: "us" (en), "de" (de), "greek" (el); "gr-disabled" is not enabled.
class FakeInputSources : public GMInputSourceService
{
public:
    // Reads the same member that selectKeyboardLayout() writes, so a field sees its own switch the
    // next time it asks.
    QString currentKeyboardLayout() const override { return current; }
    QStringList enabledKeyboardLayouts() const override
    {
        return {QStringLiteral("us"), QStringLiteral("de"), QStringLiteral("greek")};
    }
    QStringList languagesOfLayout(const QString &layout) const override
    {
        if (layout == QLatin1String("us"))
            return {QStringLiteral("en")};
        // "de" also lists "en" as its second language, so a layout can serve more than one
        // language.
        if (layout == QLatin1String("de"))
            return {QStringLiteral("de"), QStringLiteral("en")};
        if (layout == QLatin1String("greek"))
            return {QStringLiteral("el")};
        // Layouts not named above, "gr-disabled" among them, have no languages and so match no
        // code.
        return {};
    }
    // Takes any name without checking it against the enabled layouts and reports success. The log
    // grows even when the layout is already current, so needless switches show up.
    bool selectKeyboardLayout(const QString &layout) override
    {
        current = layout;
        selections.append(layout);
        return true;
    }
    // Starting layout: the value the fields are expected to return to when they lose the focus.
    QString current = QStringLiteral("us");
    // The switches in order, restores included; twoFieldsRestoreInTurn() compares the whole list.
    QStringList selections;
};

// The height is the part that matters: the panel tests expect the body view to take it over
// unchanged. The widget has no parent when it is returned.
QWidget *contentOfHeight(int height)
{
    auto *content = new QWidget;
    content->resize(200, height);
    return content;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase() first. One
// object serves the whole run, so the sound server member lives through every test.
class TestKitViews : public QObject
{
    Q_OBJECT

    // Speech plays through it.
    GMTestSoundServer m_soundServer;

private slots:
    // A failure here keeps the other tests from running, so none of them meets a missing sound
    // server.
    void initTestCase() { QVERIFY(m_soundServer.start()); }

    void lcdBoxGradientCoversTheLowerPart_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("y");
        QTest::addColumn<QColor>("expected");
        // At a height of 44 the middle is 22. Row 12 is above it and shows the plain body colour.
        QTest::newRow("44: upper half") << 44 << 12 << GMLCDBox::bodyColor();
        QTest::newRow("44: bottom edge") << 44 << 42 << GMLCDBox::bodyColor();
        // Row 23 is just below the middle, where the gradient begins with its end colour; it then
        // runs back to the body colour at the bottom edge.
        QTest::newRow("44: middle") << 44 << 23 << GMLCDBox::gradientEndColor();
        // The middle is now 40, so row 30 still lies in the plain upper part.
        QTest::newRow("80: upper half") << 80 << 30 << GMLCDBox::bodyColor();
        // Taller: the gradient stops 22 points above the bottom, the end colour goes on above.
        QTest::newRow("80: above the gradient") << 80 << 48 << GMLCDBox::gradientEndColor();
        // Row 78 is the last but one, which keeps the sample off the border in row 79.
        QTest::newRow("80: bottom edge") << 80 << 78 << GMLCDBox::bodyColor();
    }

    // Samples column 60, the middle of a box 120 wide, far from the side borders. On a failure the
    // colour actually found is printed.
    void lcdBoxGradientCoversTheLowerPart()
    {
        QFETCH(int, height);
        QFETCH(int, y);
        QFETCH(QColor, expected);
        GMLCDBox box;
        box.resize(120, height);
        const QImage image = paint(box);
        QVERIFY2(near(image.pixelColor(60, y), expected, 6), qPrintable(image.pixelColor(60, y).name()));
    }

    void lcdBoxBorderIsOnePixel()
    {
        GMLCDBox box;
        box.resize(120, 44);
        const QImage image = paint(box);
        // Two neighbouring columns settle the width: column 0 must have the border colour and
        // column 1 must not.
        QVERIFY(near(image.pixelColor(0, 22), GMLCDBox::borderColor(), 8));
        QVERIFY(!near(image.pixelColor(1, 22), GMLCDBox::borderColor(), 8));
        // The inner shadow darkens the row under the top border, not the middle.
        QVERIFY(qGray(image.pixel(60, 1)) < qGray(image.pixel(60, 12)));
    }

    void lcdBoxOfNoSizeDrawsNothing()
    {
        GMLCDBox box;
        box.resize(0, 0);
        // The target has its own size here. paint() would make an image of 0 x 0, in which there
        // is nothing to find whatever the box does.
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        box.render(&image);
        QVERIFY(isBlank(image));
    }

    void playButtonDraws_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::newRow("enabled") << true << false;
        QTest::newRow("disabled") << false << false;
        QTest::newRow("pressed") << true << true;
    }

    void playButtonDraws()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        GMRoundPlayButtonCell button;
        button.resize(33, 33);
        button.setEnabled(enabled);
        button.setDown(down);
        const QImage image = paint(button);
        // The sample point comes from the button's own polygon, so it moves along if the shape or
        // the size changes.
        const QRectF triangle = GMRoundPlayButtonCell::trianglePolygon(button.size()).boundingRect();
        const QPoint inTriangle = triangle.center().toPoint() - QPoint(2, 0);
        // Column 16 is the middle of a button 33 wide. Comparing a low and a high point on it
        // shows the direction of the shading.
        const int face = qGray(image.pixel(16, 27));
        const int top = qGray(image.pixel(16, 6));
        if (!enabled) {
            QCOMPARE(image.pixelColor(inTriangle), QColor(Qt::darkGray));
            // Flat face: as light at the top as at the bottom.
            QVERIFY(qAbs(face - top) <= 2);
            // The disabled face is not only even but almost white.
            QVERIFY(face > 245);
        } else {
            QVERIFY(qGray(image.pixel(inTriangle)) < 70);
            // Light at the bottom, darker at the top; darker still while pressed.
            QVERIFY(face > top);
            // The released and pressed limits leave a gap from 150 to 170, so one shade cannot
            // satisfy both rows.
            QVERIFY(down ? top < 150 : top > 170);
        }
        // Outside the circle nothing is drawn.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }

    // With 60 x 33 the circle is 33 across and starts at the left edge, so x = 16 is inside and x
    // = 45 outside. A circle centred in the widget would reach from about 13 to 46 and cover both
    // points.
    void playButtonUsesTheSmallerSide()
    {
        GMRoundPlayButtonCell button;
        button.resize(60, 33);
        const QImage image = paint(button);
        QVERIFY(qAlpha(image.pixel(16, 16)) > 0);
        QCOMPARE(qAlpha(image.pixel(45, 16)), 0);
    }

    // An unknown name and an empty one are both expected to draw nothing at all.
    void symbolViewDrawsOnlyKnownGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("play") << QStringLiteral("play") << true;
        QTest::newRow("unknown") << QStringLiteral("no-such-glyph") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void symbolViewDrawsOnlyKnownGlyphs()
    {
        QFETCH(QString, name);
        QFETCH(bool, drawn);
        GMSymbolView view;
        QFont font = view.font();
        font.setPointSize(24);
        view.setFont(font);
        view.setTextColor(Qt::red);
        view.setGlyphName(name);
        view.resize(40, 40);
        const QImage image = paint(view);
        // One comparison serves both kinds of row: known glyphs must leave some paint, the others
        // none.
        QCOMPARE(!isBlank(image), drawn);
        if (drawn) {
            // One fully opaque red pixel is enough to prove the text colour. Smoothed edge pixels
            // are partly transparent, so they are passed over.
            bool red = false;
            for (int y = 0; y < image.height() && !red; ++y)
                for (int x = 0; x < image.width() && !red; ++x)
                    red = qAlpha(image.pixel(x, y)) == 255 && near(image.pixelColor(x, y), Qt::red);
            QVERIFY(red);
        }
    }

    void dropAreaTakesExactlyOneAcceptableFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one picture") << QStringList{QStringLiteral("/tmp/a.png")} << true;
        QTest::newRow("one text") << QStringList{QStringLiteral("/tmp/a.txt")} << false;
        // Each of the two files would be accepted alone, so this row fails only because of the
        // number.
        QTest::newRow("two pictures")
            << QStringList{QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.png")} << false;
        QTest::newRow("none") << QStringList() << false;
    }

    void dropAreaTakesExactlyOneAcceptableFile()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        DropDelegate delegate;
        PictureDropView view;
        view.setDelegate(&delegate);
        QCOMPARE(enter(view, files), accepted);
        // The highlight has to agree with the answer to the drag: a refused drag must not light
        // the area up.
        QCOMPARE(view.isHighlighted(), accepted);
        // Leaving must clear the highlight. In the refused rows it is off already and has to stay
        // off.
        QDragLeaveEvent leave;
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!view.isHighlighted());
    }

    void dropReachesTheDelegate()
    {
        DropDelegate delegate;
        PictureDropView view;
        view.setDelegate(&delegate);
        QVERIFY(enter(view, {QStringLiteral("/tmp/a.png")}));
        // The drop is less strict than the enter before it: three files are given, and the
        // unsuitable one in the middle is passed over.
        QVERIFY(drop(view, {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.txt"),
                            QStringLiteral("/tmp/c.png")}));
        // The last acceptable file of the drag.
        QCOMPARE(delegate.paths, QStringList{QStringLiteral("/tmp/c.png")});
        QVERIFY(!view.isHighlighted());
        // A drop without an acceptable file is refused, and the delegate's list keeps its single
        // entry.
        QVERIFY(!drop(view, {QStringLiteral("/tmp/b.txt")}));
        QCOMPARE(delegate.paths.size(), 1);
    }

    void dropAreaWithoutDelegateRefuses()
    {
        PictureDropView view;
        // The file itself is acceptable, so the refusal comes from the missing delegate.
        QVERIFY(!enter(view, {QStringLiteral("/tmp/a.png")}));
        QVERIFY(!view.isHighlighted());
        {
            // The delegate dies at the end of this block while the view lives on.
            auto delegate = std::make_unique<DropDelegate>();
            view.setDelegate(delegate.get());
        }
        // A freed delegate is let go of, not called.
        QVERIFY(!view.delegate());
        QVERIFY(!enter(view, {QStringLiteral("/tmp/a.png")}));
        // The result does not matter here; the call has to come back without reaching the freed
        // delegate.
        drop(view, {QStringLiteral("/tmp/a.png")});
    }

    void dropAreaDrawing()
    {
        PictureDropView view;
        view.resize(200, 100);
        // The highlight alone paints nothing: without a prompt text the area stays blank even when
        // highlighted.
        view.setHighlighted(true);
        QVERIFY(isBlank(paint(view)));
        view.setText(QStringLiteral("Drop a picture here"));
        QImage image = paint(view);
        // Inside the outline: the highlight; the dashed outline in light grey at the edge.
        QVERIFY(qAlpha(image.pixel(30, 20)) > 0);
        view.setHighlighted(false);
        image = paint(view);
        // The same point is clear without the highlight, which shows that neither the outline nor
        // the prompt had coloured it before.
        QCOMPARE(qAlpha(image.pixel(30, 20)), 0);
        // The outline is dashed, so a fixed x could fall into a gap. The scan along row 5 needs
        // only one solid light grey pixel.
        bool outline = false;
        for (int x = 20; x < 180 && !outline; ++x)
            outline = near(image.pixelColor(x, 5), Qt::lightGray, 10) && qAlpha(image.pixel(x, 5)) > 200;
        QVERIFY(outline);
        // The prompt is centred vertically inside the outline.
        int top = -1;
        // Rows are scanned downwards: "top" is set once, by the first painted row, while "bottom"
        // is overwritten until the last. -1 stands for nothing found.
        int bottom = -1;
        // Keeps 12 pixels away from each edge, so that the outline is not taken for text.
        for (int y = 12; y < 88; ++y)
            for (int x = 12; x < 188; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        QVERIFY(top > 0);
        // The middle of the text must lie within 4 pixels of 50, half the height of the view. Text
        // in rows 44 to 57, for example, gives 101 / 2 = 50.
        QVERIFY2(qAbs((top + bottom) / 2 - 50) <= 4,
                 qPrintable(QStringLiteral("%1-%2").arg(top).arg(bottom)));
    }

    void notSelectableAreaTakesNoFocus()
    {
        QWidget window;
        NotSelectableDropView view(&window);
        view.setText(QStringLiteral("Drop"));
        window.show();
        // The window has to be on screen first, since a widget in a hidden window would not get
        // the focus anyway.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view.focusPolicy(), Qt::NoFocus);
        // setFocus() works regardless of the focus policy, so the view must also refuse to count
        // as selected when it is asked directly.
        view.setFocus();
        QVERIFY(!view.isSelected());
    }

    void panelsStackWithoutGaps()
    {
        KZInspectorViewContainer container;
        container.resize(240, 400);
        KZInspectorView *first = container.addInspectorView(contentOfHeight(80), QStringLiteral("Fonts"));
        KZInspectorView *second = container.addInspectorView(contentOfHeight(50), QStringLiteral("Colours"));
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(container.inspectorViews(), (QList<KZInspectorView *>{first, second}));
        QCOMPARE(first->y(), 0);
        // QRect::bottom() is the last row inside the rectangle. A panel in rows 0 to 99 has bottom
        // 99, so the next one must start at 100.
        QCOMPARE(second->y(), first->geometry().bottom() + 1);
        QCOMPARE(first->width(), container.width());
        // The body takes the height of its content and is not stretched, although the container is
        // 400 high.
        QCOMPARE(first->bodyView()->height(), 80);
        QCOMPARE(first->titleTextField()->text(), QStringLiteral("Fonts"));
    }

    void panelCollapsesAndExpandsToItsHeight()
    {
        KZInspectorViewContainer container;
        KZInspectorView *panel = container.addInspectorView(contentOfHeight(80), QStringLiteral("Fonts"));
        // A short animation keeps the test quick. The height still changes over several steps, so
        // the checks below poll with QTRY_COMPARE instead of reading it once.
        panel->setAnimationDuration(20);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        panel->collapseButton()->click();
        QTRY_COMPARE(panel->bodyView()->height(), 0);
        panel->collapseButton()->click();
        QTRY_COMPARE(panel->bodyView()->height(), 80);
        // Collapsing while expanding remembers the height reached, not 0.
        panel->collapseButton()->click();
        QTRY_COMPARE(panel->bodyView()->height(), 0);
        panel->collapseButton()->click();
        // Coming back to 80 a second time shows that the stored height survives repeated
        // collapsing.
        QTRY_COMPARE(panel->bodyView()->height(), 80);
    }

    void headerClickReachesTheContainerOnlyInside()
    {
        CountingContainer container;
        KZInspectorView *panel = container.addInspectorView(contentOfHeight(40), QStringLiteral("Fonts"));
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        KZInspectorHeaderView *header = panel->headerView();
        const QPoint inside(header->width() - 5, 5);
        QTest::mousePress(header, Qt::LeftButton, {}, inside);
        QVERIFY(header->isHighlighted());
        // Built by hand so that it carries a position outside the header with the left button
        // still held, as when the pointer is dragged off.
        QMouseEvent move(QEvent::MouseMove, QPointF(-20, -20), header->mapToGlobal(QPointF(-20, -20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QVERIFY(!header->isHighlighted());
        // Press inside, release outside: the click is given up and the container must not hear of
        // it.
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(container.toggles, 0);
        // Press and release both inside make a click, which is reported exactly once.
        QTest::mouseClick(header, Qt::LeftButton, {}, inside);
        QCOMPARE(container.toggles, 1);
        QVERIFY(!header->isHighlighted());
        // The container does nothing with it: the panel stays open.
        QCOMPARE(panel->bodyView()->height(), 40);
    }

    void headerDrawsItsGradient()
    {
        KZInspectorHeaderView header;
        header.resize(100, 21);
        QImage image = paint(header);
        QVERIFY(qGray(image.pixel(50, 4)) > qGray(image.pixel(50, 18)));
        // Taken before the press, as the value the pressed header must fall below at the same
        // pixel.
        const int normal = qGray(image.pixel(50, 10));
        // There is no release, so the header is still pressed when it is painted again.
        QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(50, 10));
        image = paint(header);
        QVERIFY(qGray(image.pixel(50, 10)) < normal);
    }

    void coloredViewPaintsAtThreeQuarters()
    {
        LernixColoredWindowView view;
        view.resize(20, 20);
        // Without a colour the view is expected to paint nothing.
        QVERIFY(isBlank(paint(view)));
        view.setColor(Qt::red);
        const QImage image = paint(view);
        // Three quarters of 255 is 191.25, stored as 191.
        QCOMPARE(qAlpha(image.pixel(10, 10)), 191);
        GMColoredOverlayView overlay;
        // The overlay must let clicks through to the widgets under it.
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void flippedViewFollowsTheHostedHeight()
    {
        KZUIFlippedView host;
        host.resize(300, 10);
        auto *hosted = new QWidget;
        hosted->resize(120, 60);
        host.setHostedView(hosted);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Height and width travel in opposite directions: the host grows from 10 to the 60 of the
        // hosted view, and the hosted view widens from 120 to the 300 of the host.
        QCOMPARE(host.height(), 60);
        QCOMPARE(hosted->width(), 300);
        // Only the height of this resize carries over. The host becomes 90 high but keeps its own
        // width of 300.
        hosted->resize(500, 90);
        QCOMPARE(host.height(), 90);
        QCOMPARE(host.width(), 300);
        // Deleting the hosted view from outside must leave the host with a null pointer, not a
        // dangling one.
        delete hosted;
        QVERIFY(!host.hostedView());
    }

    void containerTransformers_data()
    {
        QTest::addColumn<QString>("transformer");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        const QString hidden = QStringLiteral("hidden");
        const QString notEmpty = QStringLiteral("notEmpty");
        // The "hidden" rows expect a number, 1 or 0, while the "notEmpty" rows expect a bool.
        // Values up to 4 hide and 5 shows.
        QTest::newRow("-1 hidden") << hidden << QVariant(-1) << QVariant(1);
        QTest::newRow("4 hidden") << hidden << QVariant(4) << QVariant(1);
        QTest::newRow("0 hidden") << hidden << QVariant(0) << QVariant(1);
        QTest::newRow("5 shown") << hidden << QVariant(5) << QVariant(0);
        // An invalid QVariant counts as empty, just like a list without elements.
        QTest::newRow("nothing") << notEmpty << QVariant() << QVariant(false);
        QTest::newRow("empty list") << notEmpty << QVariant(QVariantList()) << QVariant(false);
        QTest::newRow("one element") << notEmpty << QVariant(QVariantList{1}) << QVariant(true);
        QTest::newRow("string list") << notEmpty << QVariant(QStringList{QStringLiteral("a")})
                                     << QVariant(true);
    }

    void containerTransformers()
    {
        QFETCH(QString, transformer);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // Any name other than "hidden" ends up at GMIsNotEmpty, so a row for a third transformer
        // would need a branch of its own.
        const QVariant result = transformer == QLatin1String("hidden")
                                    ? GMSyncProgressStateToHiddenValueTransformer().transformedValue(value)
                                    : GMIsNotEmpty().transformedValue(value);
        QCOMPARE(result, expected);
    }

    void fullSizeRule_data()
    {
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<QSize>("expected");
        // The screen is 1050 x 1050: the bound is 1000 x 1000.
        QTest::newRow("smaller: one point per pixel") << QSizeF(100, 50) << QSize(100, 50);
        // 2000 has to shrink to 1000, a factor of 0.5, and the height follows from 1000 to 500.
        QTest::newRow("wider: reduced to the width") << QSizeF(2000, 1000) << QSize(1000, 500);
        // The height decides here: 1000 / 3000 is a third, and 1000 wide becomes 333.3, rounded to
        // 333.
        QTest::newRow("taller: reduced to the height") << QSizeF(1000, 3000) << QSize(333, 1000);
        QTest::newRow("empty") << QSizeF(0, 0) << QSize();
        // One missing side is enough to give the invalid QSize(), the same as for an empty
        // picture.
        QTest::newRow("no height") << QSizeF(100, 0) << QSize();
    }

    void fullSizeRule()
    {
        QFETCH(QSizeF, content);
        QFETCH(QSize, expected);
        QCOMPARE(GMFullSizeWindowSize(content, QSizeF(1050, 1050)), expected);
    }

    void fullSizePictureEndsOnAKey()
    {
        QImage empty;
        GMDisplayImageInFullSize(empty); // returns at once: nothing to show
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // At a ratio of 2 the 40 x 20 pixels measure only 20 x 10 points, so the last check can
        // tell whether the ratio was put back to 1.
        image.setDevicePixelRatio(2);
        QWidget target;
        bool reached = false;
        // The call below blocks until a key arrives, so the key press has to be queued beforehand
        // and is delivered while the picture is up. It goes to an unrelated widget, so the display
        // must notice keys sent elsewhere in the application.
        QTimer::singleShot(50, &target, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&target, &press);
            reached = true;
        });
        GMDisplayImageInFullSize(image);
        // Shows that the call waited for the key and did not return early.
        QVERIFY(reached);
        // One point per pixel from now on, also for the caller.
        QCOMPARE(image.deviceIndependentSize(), QSizeF(40, 20));
    }

    void imageWellKeys_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fullImages");
        QTest::addColumn<int>("removals");
        QTest::newRow("space") << 0 << int(Qt::Key_Space) << QStringLiteral(" ") << 1 << 0;
        QTest::newRow("return") << 0 << int(Qt::Key_Return) << QStringLiteral("\r") << 1 << 0;
        // The key of the row above with another tag: no full picture is expected, and the event is
        // left for the window.
        QTest::newRow("return in the tester") << 314 << int(Qt::Key_Return) << QStringLiteral("\r") << 0 << 0;
        QTest::newRow("letter") << 0 << int(Qt::Key_A) << QStringLiteral("a") << 0 << 0;
        // Both delete keys ask the delegate to remove the picture and must not open it.
        QTest::newRow("backspace") << 0 << int(Qt::Key_Backspace) << QString() << 0 << 1;
        QTest::newRow("delete") << 0 << int(Qt::Key_Delete) << QString() << 0 << 1;
    }

    void imageWellKeys()
    {
        QFETCH(int, tag);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, fullImages);
        QFETCH(int, removals);
        ImageDelegate delegate;
        CountingImageView view;
        view.setDelegate(&delegate);
        view.setTag(tag);
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        // With a picture set, a count of 0 means that the key was not acted on, not that there was
        // nothing to show.
        view.setImage(image);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&view, &press);
        QCOMPARE(view.fullImages, fullImages);
        QCOMPARE(delegate.removals, removals);
        // The tester's Return goes on to the window.
        if (tag == LernixImageView::kTesterTag)
            QVERIFY(!press.isAccepted());
    }

    void imageWellDoubleClickWithoutPictureDoesNothing()
    {
        CountingImageView view;
        view.resize(50, 50);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
        // The double click may reach the view, but without a picture canDisplayFullImage() is
        // false and nothing is counted.
        QCOMPARE(view.fullImages, 0);
        // The pixels are never read, so the image is left unfilled; it only has to exist.
        QImage image(10, 10, QImage::Format_RGB32);
        view.setImage(image);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(view.fullImages, 1);
    }

    void imageWellDrop_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("received");
        // The picture comes first, so the well has to look for the last picture, not simply take
        // the last file.
        QTest::newRow("text and picture")
            << QStringList{QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.txt")}
            << QStringList{QStringLiteral("/tmp/a.png")};
        QTest::newRow("two pictures")
            << QStringList{QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.jpg")}
            << QStringList{QStringLiteral("/tmp/b.jpg")};
        QTest::newRow("no picture") << QStringList{QStringLiteral("/tmp/a.txt")} << QStringList();
    }

    void imageWellDrop()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, received);
        ImageDelegate delegate;
        LernixImageView view;
        view.setDelegate(&delegate);
        // The drag is accepted in every row, even with a text file only. The choice is made at the
        // drop, which then reports nothing.
        QVERIFY(enter(view, files));
        std::unique_ptr<QMimeData> mime(filesMime(files));
        // drop() takes a KZUIDropView and the image well is a different class, so the event is
        // built here.
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        QCOMPARE(delegate.files, received);
    }

    void moviePreferredWidth_data()
    {
        QTest::addColumn<QSizeF>("movie");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("width");
        // A default QSizeF is invalid, which stands for a movie whose size is not known; the width
        // is then 0.
        QTest::newRow("unknown size") << QSizeF() << 100.0f << 0.0f;
        // The width keeps the proportions: 240 * 640 / 480 = 320.
        QTest::newRow("smaller height") << QSizeF(640, 480) << 240.0f << 320.0f;
        // The proportions alone would give 960 * 640 / 480 = 1280; the movie's own width of 640 is
        // the limit.
        QTest::newRow("never wider than the movie") << QSizeF(640, 480) << 960.0f << 640.0f;
    }

    void moviePreferredWidth()
    {
        QFETCH(QSizeF, movie);
        QFETCH(float, height);
        QFETCH(float, width);
        QCOMPARE(LernixMovieView::preferredWidthForHeight(height, movie), width);
    }

    void movieViewWithoutPlayer()
    {
        // No media player is made here: the multimedia back end may not load offscreen.
        LernixMovieView view;
        // This form takes only a height and uses the view's own movie. There is none, so the width
        // is 0.
        QCOMPARE(view.preferredWidthForHeight(100), 0.0f);
        // Without a movie the request must be dropped, which the flag checked next confirms.
        view.fullScreen();
        QVERIFY(!LernixMovieView::isShowingFullSizeMovie());
        std::unique_ptr<QMenu> menu(view.createContextMenu());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Play Full Size"));
    }

    void posterIsTheFirstFrameFromOneSecond_data()
    {
        // Frames shown in turn: their start times in milliseconds (-1 unknown) and colours.
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QColor>("poster");
        // The frames at 0 and 500 come too early and 1200 is the first to count. The frame at 2000
        // must not replace it.
        QTest::newRow("before one second skipped")
            << QList<int>{0, 500, 1200, 2000} << QList<QColor>{Qt::red, Qt::green, Qt::blue, Qt::yellow}
            << QColor(Qt::blue);
        QTest::newRow("at one second")
            << QList<int>{1000, 1040} << QList<QColor>{Qt::green, Qt::red} << QColor(Qt::green);
        // A frame that does not tell its time is taken at once, since waiting for a better one
        // might never end.
        QTest::newRow("unknown time") << QList<int>{-1} << QList<QColor>{Qt::red} << QColor(Qt::red);
        // An invalid colour in the table means that no poster is expected.
        QTest::newRow("none from one second")
            << QList<int>{0, 900} << QList<QColor>{Qt::red, Qt::green} << QColor();
    }

    void posterIsTheFirstFrameFromOneSecond()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<QColor>, colours);
        QFETCH(QColor, poster);
        // The offscreen platform has no GPU: the first frame made into a picture on this thread
        // says that it is converted on the CPU.
        static bool converted = false;
        // std::exchange() stands first in the condition, so the flag is set on every platform.
        if (!std::exchange(converted, true) && QGuiApplication::platformName() == QLatin1String("offscreen"))
            QTest::ignoreMessage(QtWarningMsg,
                                 "QRhi* initializeRHI(QRhi*) : No RHI backend. Using CPU conversion.");
        QVideoSink sink;
        // The catcher has to exist before the first frame is set, because it picks its picture
        // from the frames passing through the sink.
        GMPosterFrameCatcher catcher(&sink);
        for (qsizetype i = 0; i < times.size(); ++i) {
            QVideoFrame frame(QVideoFrameFormat(QSize(64, 36), QVideoFrameFormat::Format_BGRX8888));
            // The pixels can be reached only while the frame is mapped, and it is unmapped again
            // before it goes to the sink.
            QVERIFY(frame.map(QVideoFrame::WriteOnly));
            const QRgb pixel = colours[i].rgb();
            for (int y = 0; y < 36; ++y) {
                // Rows can be padded, so each address is worked out from bytesPerLine() and not
                // from 64 * 4 bytes.
                auto *line = reinterpret_cast<quint32 *>(frame.bits(0) + y * frame.bytesPerLine(0));
                std::fill(line, line + 64, quint32(pixel));
            }
            frame.unmap();
            // Start times are in microseconds: 1200 ms becomes 1200000. -1 is passed on unscaled,
            // as it means unknown.
            frame.setStartTime(times[i] < 0 ? -1 : qint64(times[i]) * 1000);
            sink.setVideoFrame(frame);
        }
        const QImage image = catcher.image();
        // After the null check the row is finished; the size and colour checks below need a
        // picture.
        if (!poster.isValid()) {
            QVERIFY(image.isNull());
            return;
        }
        QCOMPARE(image.size(), QSize(64, 36));
        QVERIFY(near(image.pixelColor(32, 18), poster));
    }

    void noPosterWithoutAMovie() { QVERIFY(GMPosterImage(nullptr).isNull()); }

    void entryFieldSwitchesTheKeyboard_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("whileEditing");
        // The code "gr" has to be translated to the language "el" before a layout is looked up,
        // because "greek" lists only "el".
        QTest::newRow("gr is el") << QStringLiteral("gr") << QStringLiteral("greek");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de");
        // No layout offers "ja", so the current one stays and there is nothing to restore.
        QTest::newRow("no layout") << QStringLiteral("ja") << QStringLiteral("us");
        QTest::newRow("no code") << QString() << QStringLiteral("us");
    }

    void entryFieldSwitchesTheKeyboard()
    {
        QFETCH(QString, code);
        QFETCH(QString, whileEditing);
        auto owned = std::make_unique<FakeInputSources>();
        // The service takes over ownership in the next line. This plain pointer is kept to look
        // inside and may be used only while the service is installed.
        FakeInputSources *sources = owned.get();
        GMInputSourceService::setShared(std::move(owned));
        {
            LernixTextField field;
            field.setGmLanguageCode(code);
            // The focus events are sent directly, so the field needs neither a window nor the real
            // focus.
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(&field, &in);
            QCOMPARE(sources->current, whileEditing);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(&field, &out);
            QCOMPARE(sources->current, QStringLiteral("us"));
            // The remembered layout is dropped after the restore, so the next focus starts afresh.
            QVERIFY(!field.previousInputSource());
        }
        // Clears the global slot after the field is gone; noInputSourceServiceSelectsNothing()
        // relies on finding it empty.
        GMInputSourceService::setShared(nullptr);
    }

    void twoFieldsRestoreInTurn()
    {
        auto owned = std::make_unique<FakeInputSources>();
        FakeInputSources *sources = owned.get();
        GMInputSourceService::setShared(std::move(owned));
        {
            LernixTextField first;
            first.setGmLanguageCode(QStringLiteral("de"));
            LernixTextField second;
            second.setGmLanguageCode(QStringLiteral("gr"));
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(&first, &in);
            QApplication::sendEvent(&first, &out);
            QApplication::sendEvent(&second, &in);
            // The second field must remember "us", not "de": the first one had already restored
            // the layout before the second was entered.
            QCOMPARE(second.previousInputSource().value_or(QString()), QStringLiteral("us"));
            QApplication::sendEvent(&second, &out);
            // Two switches per field, to its own layout and back, with no extra ones in between.
            QCOMPARE(sources->selections, (QStringList{QStringLiteral("de"), QStringLiteral("us"),
                                                       QStringLiteral("greek"), QStringLiteral("us")}));
        }
        GMInputSourceService::setShared(nullptr);
    }

    void growingFieldSwitchesTheKeyboard()
    {
        auto owned = std::make_unique<FakeInputSources>();
        FakeInputSources *sources = owned.get();
        GMInputSourceService::setShared(std::move(owned));
        {
            // The multi-line field has to follow the same rules as LernixTextField, including the
            // step from "gr" to "el".
            LernixGrowingTextField field;
            field.setGmLanguageCode(QStringLiteral("gr"));
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(&field, &in);
            QCOMPARE(sources->current, QStringLiteral("greek"));
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(&field, &out);
            QCOMPARE(sources->current, QStringLiteral("us"));
            QVERIFY(!field.previousInputSource());
        }
        GMInputSourceService::setShared(nullptr);
    }

    void writingDirectionSetsTheTextSide_data()
    {
        QTest::addColumn<bool>("growing");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("textOnTheRight");
        QTest::newRow("line, right to left") << false << Qt::RightToLeft << true;
        QTest::newRow("line, left to right") << false << Qt::LeftToRight << false;
        QTest::newRow("growing, right to left") << true << Qt::RightToLeft << true;
        QTest::newRow("growing, left to right") << true << Qt::LeftToRight << false;
    }

    void writingDirectionSetsTheTextSide()
    {
        QFETCH(bool, growing);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, textOnTheRight);
        std::unique_ptr<QWidget> field;
        // The text is set through the concrete type, as the two fields name that call differently.
        // Afterwards both are handled as plain widgets.
        if (growing) {
            auto *edit = new LernixGrowingTextField;
            edit->setPlainText(QStringLiteral("abc"));
            field.reset(edit);
        } else {
            auto *edit = new LernixTextField;
            edit->setText(QStringLiteral("abc"));
            field.reset(edit);
        }
        // Right to left first, so that the left-to-right rows show the setting is undone.
        GMSetWritingDirection(field.get(), Qt::RightToLeft);
        GMSetWritingDirection(field.get(), direction);
        field->resize(300, 40);
        QPalette palette = field->palette();
        // A fixed black on white makes the threshold of 100 below independent of the system's
        // colours.
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        field->setPalette(palette);
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        field->render(&image);
        // The limits start crossed, at 300 and -1, so the first dark pixel sets both.
        int darkLeft = image.width();
        int darkRight = -1;
        // Leaves out 4 pixels on each side, so that a frame is not taken for text.
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    darkLeft = qMin(darkLeft, x);
                    darkRight = qMax(darkRight, x);
                }
        // Needed before the comparison: with no dark pixel at all, darkLeft would still be 300 and
        // the right-hand check would pass.
        QVERIFY(darkRight >= 0);
        // The whole text has to lie in one half: its leftmost pixel beyond 150, or its rightmost
        // before 150.
        if (textOnTheRight)
            QVERIFY(darkLeft > image.width() / 2);
        else
            QVERIFY(darkRight < image.width() / 2);
    }

    void disabledFieldGreysItsText_data()
    {
        QTest::addColumn<bool>("growing");
        QTest::newRow("line") << false;
        QTest::newRow("growing") << true;
    }

    void disabledFieldGreysItsText()
    {
        QFETCH(bool, growing);
        std::unique_ptr<QWidget> field;
        if (growing) {
            auto *edit = new LernixGrowingTextField;
            edit->setPlainText(QStringLiteral("MMMM"));
            field.reset(edit);
        } else {
            auto *edit = new LernixTextField;
            edit->setText(QStringLiteral("MMMM"));
            field.reset(edit);
        }
        field->resize(200, 40);
        // The darkest text pixel: black-ish while enabled, a lighter grey while disabled.
        const auto darkest = [&field] {
            // Paints afresh on each call, so the three calls below see the field in its current
            // state.
            QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            field->render(&image);
            int gray = 255;
            // The search covers only the left half, where this text starts, and keeps clear of the
            // outer 4 pixels.
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = 4; x < image.width() / 2; ++x)
                    gray = qMin(gray, qGray(image.pixel(x, y)));
            return gray;
        };
        const int enabled = darkest();
        field->setEnabled(false);
        const int disabled = darkest();
        field->setEnabled(true);
        // The gap of 40 grey levels is there so that a slight difference in drawing does not pass
        // for greying.
        QVERIFY2(disabled > enabled + 40, qPrintable(QStringLiteral("%1 %2").arg(enabled).arg(disabled)));
        // Enabling the field must bring back exactly the earlier shade, not merely a darker one.
        QCOMPARE(darkest(), enabled);
    }

    void noInputSourceServiceSelectsNothing()
    {
        LernixTextField field;
        field.setGmLanguageCode(QStringLiteral("de"));
        // Without a service the field reports that nothing was selected, even though its language
        // code is set.
        QVERIFY(!field.selectInputSourceForLanguage());
        // A reset with nothing remembered must be harmless and leave the field without a previous
        // layout.
        field.resetInputSource();
        QVERIFY(!field.previousInputSource());
    }

    void growingFieldFollowsItsText_data()
    {
        // Keys typed into an empty field, as text with "\n" for Return and "\b" for Backspace;
        // a narrow field holds one and a half words "Fensterbank".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("lines");
        // Eleven steps back remove "\nBaum\nTisch", 5 and 6 characters, and leave "Haus".
        const QString back = QString(11, QLatin1Char('\b'));
        QTest::newRow("one line") << QStringLiteral("Haus") << false << 1;
        QTest::newRow("three lines") << QStringLiteral("Haus\nBaum\nTisch") << false << 3;
        QTest::newRow("one line again") << QStringLiteral("Haus\nBaum\nTisch") + back << false << 1;
        // The field holds one and a half words, so each of the three words gets a line of its own.
        QTest::newRow("wrapped") << QStringLiteral("Fensterbank Fensterbank Fensterbank") << true << 3;
        // The text has 35 characters and 11 + 13 = 24 are deleted, which leaves one word of 11.
        QTest::newRow("unwrapped again")
            << QStringLiteral("Fensterbank Fensterbank Fensterbank") + back + QString(13, QLatin1Char('\b'))
            << true << 1;
    }

    void growingFieldFollowsItsText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, narrow);
        QFETCH(int, lines);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new LernixGrowingTextField;
        layout->addWidget(field);
        // The stretch takes up the spare height of the window, so the field's height comes from
        // its text and not from the 400 points around it.
        layout->addStretch();
        if (narrow)
            field->setFixedWidth(2 * field->frameWidth() + 4 +
                                 field->fontMetrics().horizontalAdvance(QStringLiteral("Fensterbank ")) * 3 /
                                     2);
        window.resize(400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Measured once the window is laid out; the expected heights below are counted from this
        // value.
        const int emptyHeight = field->height();
        QVERIFY(emptyHeight >= field->fontMetrics().lineSpacing() + 5);
        field->setFocus();
        // Real key events are used, so the field has to resize while it is being edited, both
        // growing and shrinking.
        for (QChar c : typed) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(field, Qt::Key_Return);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, QString(c));
        }
        const int lineHeight = field->fontMetrics().lineSpacing();
        // Each line adds its line height, give or take a point of rounding per line.
        QTRY_VERIFY2(qAbs(field->height() - (emptyHeight + (lines - 1) * lineHeight)) <= lines,
                     qPrintable(QString::number(field->height())));
    }

    void growingFieldMenuSpeaksOnce()
    {
        LernixGrowingTextField field;
        // The menu is built twice from the same field, so entries that pile up from one call to
        // the next would be counted twice.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QMenu> menu(field.createSpeechContextMenu());
            QStringList titles;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    titles.append(action->text());
            QCOMPARE(titles.count(QStringLiteral("Start Speaking")), 1);
            QCOMPARE(titles.count(QStringLiteral("Stop Speaking")), 1);
            QCOMPARE(titles.last(), QStringLiteral("Stop Speaking"));
            // Nothing is being spoken, so there is nothing to stop. Using last() also requires
            // that no separator follows this entry.
            QVERIFY(!menu->actions().last()->isEnabled());
        }
    }

    void entryFieldMenuSpeaksOnce()
    {
        LernixTextField field;
        // Two rounds again, here for the single-line field, which builds its menu on its own.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QMenu> menu(field.createSpeechContextMenu());
            QStringList titles;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    titles.append(action->text());
            QCOMPARE(titles.count(QStringLiteral("Start Speaking")), 1);
            QCOMPARE(titles.count(QStringLiteral("Stop Speaking")), 1);
            QCOMPARE(titles.last(), QStringLiteral("Stop Speaking"));
            QVERIFY(!menu->actions().last()->isEnabled());
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class, for the slots to be found.
GM_TEST_MAIN(TestKitViews)
#include "TestKitViews.moc"
