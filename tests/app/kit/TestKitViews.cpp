#include "GMTestMain.h"
#include "kit/ContainerTransformers.h"
#include "kit/GMLCDBox.h"
#include "kit/GMRoundPlayButtonCell.h"
#include "kit/GMSymbolView.h"
#include "kit/KZInspectorViewContainer.h"
#include "kit/KZUIDropView.h"
#include "kit/LernixColoredWindowView.h"

#include <QLabel>
#include <QToolButton>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The widget's own painting on a transparent image, without its background.
QImage paint(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QColor actual, QColor expected, int tolerance = 4)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

class PictureDropView : public KZUIDropView
{
public:
    using KZUIDropView::KZUIDropView;
    bool canDropFile(const QString &path) const override { return path.endsWith(QLatin1String(".png")); }
};

class NotSelectableDropView : public PictureDropView
{
public:
    using PictureDropView::PictureDropView;
    bool isSelectable() const override { return false; }
};

class DropDelegate : public QObject, public KZUIDropViewDelegate
{
public:
    void dropViewSetFilename(KZUIDropView *, const QString &path) override { paths.append(path); }
    QStringList paths;
};

QMimeData *filesMime(const QStringList &files)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime->setUrls(urls);
    return mime;
}

bool enter(KZUIDropView &view, const QStringList &files)
{
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

bool drop(KZUIDropView &view, const QStringList &files)
{
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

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

QWidget *contentOfHeight(int height)
{
    auto *content = new QWidget;
    content->resize(200, height);
    return content;
}

} // namespace

class TestKitViews : public QObject
{
    Q_OBJECT

private slots:
    void lcdBoxGradientCoversTheLowerPart_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("y");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("44: upper half") << 44 << 12 << GMLCDBox::bodyColor();
        QTest::newRow("44: bottom edge") << 44 << 42 << GMLCDBox::bodyColor();
        QTest::newRow("44: middle") << 44 << 23 << GMLCDBox::gradientEndColor();
        QTest::newRow("80: upper half") << 80 << 30 << GMLCDBox::bodyColor();
        // Taller: the gradient stops 22 points above the bottom, the end colour goes on above.
        QTest::newRow("80: above the gradient") << 80 << 48 << GMLCDBox::gradientEndColor();
        QTest::newRow("80: bottom edge") << 80 << 78 << GMLCDBox::bodyColor();
    }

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
        QVERIFY(near(image.pixelColor(0, 22), GMLCDBox::borderColor(), 8));
        QVERIFY(!near(image.pixelColor(1, 22), GMLCDBox::borderColor(), 8));
        // The inner shadow darkens the row under the top border, not the middle.
        QVERIFY(qGray(image.pixel(60, 1)) < qGray(image.pixel(60, 12)));
    }

    void lcdBoxOfNoSizeDrawsNothing()
    {
        GMLCDBox box;
        box.resize(0, 0);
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
        const QRectF triangle = GMRoundPlayButtonCell::trianglePolygon(button.size()).boundingRect();
        const QPoint inTriangle = triangle.center().toPoint() - QPoint(2, 0);
        const int face = qGray(image.pixel(16, 27));
        const int top = qGray(image.pixel(16, 6));
        if (!enabled) {
            QCOMPARE(image.pixelColor(inTriangle), QColor(Qt::darkGray));
            // Flat face: as light at the top as at the bottom.
            QVERIFY(qAbs(face - top) <= 2);
            QVERIFY(face > 245);
        } else {
            QVERIFY(qGray(image.pixel(inTriangle)) < 70);
            // Light at the bottom, darker at the top; darker still while pressed.
            QVERIFY(face > top);
            QVERIFY(down ? top < 150 : top > 170);
        }
        // Outside the circle nothing is drawn.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }

    void playButtonUsesTheSmallerSide()
    {
        GMRoundPlayButtonCell button;
        button.resize(60, 33);
        const QImage image = paint(button);
        QVERIFY(qAlpha(image.pixel(16, 16)) > 0);
        QCOMPARE(qAlpha(image.pixel(45, 16)), 0);
    }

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
        QCOMPARE(!isBlank(image), drawn);
        if (drawn) {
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
        QCOMPARE(view.isHighlighted(), accepted);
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
        QVERIFY(drop(view, {QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/b.txt"),
                            QStringLiteral("/tmp/c.png")}));
        // The last acceptable file of the drag.
        QCOMPARE(delegate.paths, QStringList{QStringLiteral("/tmp/c.png")});
        QVERIFY(!view.isHighlighted());
        QVERIFY(!drop(view, {QStringLiteral("/tmp/b.txt")}));
        QCOMPARE(delegate.paths.size(), 1);
    }

    void dropAreaWithoutDelegateRefuses()
    {
        PictureDropView view;
        QVERIFY(!enter(view, {QStringLiteral("/tmp/a.png")}));
        QVERIFY(!view.isHighlighted());
        {
            auto delegate = std::make_unique<DropDelegate>();
            view.setDelegate(delegate.get());
        }
        // A freed delegate is let go of, not called.
        QVERIFY(!view.delegate());
        QVERIFY(!enter(view, {QStringLiteral("/tmp/a.png")}));
        drop(view, {QStringLiteral("/tmp/a.png")});
    }

    void dropAreaDrawing()
    {
        PictureDropView view;
        view.resize(200, 100);
        view.setHighlighted(true);
        QVERIFY(isBlank(paint(view)));
        view.setText(QStringLiteral("Drop a picture here"));
        QImage image = paint(view);
        // Inside the outline: the highlight; the dashed outline in light grey at the edge.
        QVERIFY(qAlpha(image.pixel(30, 20)) > 0);
        view.setHighlighted(false);
        image = paint(view);
        QCOMPARE(qAlpha(image.pixel(30, 20)), 0);
        bool outline = false;
        for (int x = 20; x < 180 && !outline; ++x)
            outline = near(image.pixelColor(x, 5), Qt::lightGray, 10) && qAlpha(image.pixel(x, 5)) > 200;
        QVERIFY(outline);
        // The prompt is centred vertically inside the outline.
        int top = -1;
        int bottom = -1;
        for (int y = 12; y < 88; ++y)
            for (int x = 12; x < 188; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        QVERIFY(top > 0);
        QVERIFY2(qAbs((top + bottom) / 2 - 50) <= 4,
                 qPrintable(QStringLiteral("%1-%2").arg(top).arg(bottom)));
    }

    void notSelectableAreaTakesNoFocus()
    {
        QWidget window;
        NotSelectableDropView view(&window);
        view.setText(QStringLiteral("Drop"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view.focusPolicy(), Qt::NoFocus);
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
        QCOMPARE(second->y(), first->geometry().bottom() + 1);
        QCOMPARE(first->width(), container.width());
        QCOMPARE(first->bodyView()->height(), 80);
        QCOMPARE(first->titleTextField()->text(), QStringLiteral("Fonts"));
    }

    void panelCollapsesAndExpandsToItsHeight()
    {
        KZInspectorViewContainer container;
        KZInspectorView *panel = container.addInspectorView(contentOfHeight(80), QStringLiteral("Fonts"));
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
        QMouseEvent move(QEvent::MouseMove, QPointF(-20, -20), header->mapToGlobal(QPointF(-20, -20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QVERIFY(!header->isHighlighted());
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(container.toggles, 0);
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
        const int normal = qGray(image.pixel(50, 10));
        QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(50, 10));
        image = paint(header);
        QVERIFY(qGray(image.pixel(50, 10)) < normal);
    }

    void coloredViewPaintsAtThreeQuarters()
    {
        LernixColoredWindowView view;
        view.resize(20, 20);
        QVERIFY(isBlank(paint(view)));
        view.setColor(Qt::red);
        const QImage image = paint(view);
        QCOMPARE(qAlpha(image.pixel(10, 10)), 191);
        GMColoredOverlayView overlay;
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
        QCOMPARE(host.height(), 60);
        QCOMPARE(hosted->width(), 300);
        hosted->resize(500, 90);
        QCOMPARE(host.height(), 90);
        QCOMPARE(host.width(), 300);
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
        QTest::newRow("-1 hidden") << hidden << QVariant(-1) << QVariant(1);
        QTest::newRow("4 hidden") << hidden << QVariant(4) << QVariant(1);
        QTest::newRow("0 hidden") << hidden << QVariant(0) << QVariant(1);
        QTest::newRow("5 shown") << hidden << QVariant(5) << QVariant(0);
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
        const QVariant result = transformer == QLatin1String("hidden")
                                    ? GMSyncProgressStateToHiddenValueTransformer().transformedValue(value)
                                    : GMIsNotEmpty().transformedValue(value);
        QCOMPARE(result, expected);
    }
};

GM_TEST_MAIN(TestKitViews)
#include "TestKitViews.moc"
