#include "GMTestMain.h"
#include "training/windows/LernixResultView.h"

#include <QImage>
#include <QPainter>

namespace {

const QColor kGreen(0x66, 0xCC, 0x74);
const QColor kRed(0xEE, 0x66, 0x66);

// The chart drawn on white, as the panel shows it.
QImage renderResultChart(const LernixResultView &view, const QSize &size = QSize(300, 260))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.drawChart(painter, QRectF(QPointF(0, 0), size));
    return image;
}

// Near the colour, allowing for the slice's gradient (a quarter darker at the bottom).
bool isShadeOf(const QColor &pixel, const QColor &color)
{
    const auto ratio = [](int a, int b) { return b == 0 ? (a < 40 ? 1.0 : 0.0) : double(a) / b; };
    const double r = ratio(pixel.red(), color.red());
    const double g = ratio(pixel.green(), color.green());
    const double b = ratio(pixel.blue(), color.blue());
    return r > 0.7 && r < 1.05 && std::abs(r - g) < 0.08 && std::abs(r - b) < 0.08;
}

QString describePixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).name();
}

} // namespace

class TestLernixResultView : public QObject
{
    Q_OBJECT

private slots:
    // One category with all entries: the whole circle, not moved, its label at the centre.
    void aSingleCategoryIsTheWholeCircle()
    {
        LernixResultView view;
        view.addResult(QStringLiteral("Correct"), 7, kGreen);
        const QRectF bounds(0, 0, 300, 260);
        const LernixResultView::SliceGeometry geometry =
            view.sliceGeometry(0, 7, QStringLiteral("Correct"), 7, bounds);
        QCOMPARE(geometry.centre, QPointF(150, 130));
        // Half the smaller side less 15.
        QCOMPARE(geometry.radius, 115.0);
        QCOMPARE(geometry.labelRect.center().x(), 150.0);
        const QImage image = renderResultChart(view);
        for (const QPoint &point : {QPoint(150, 30), QPoint(60, 130), QPoint(240, 130), QPoint(150, 235)})
            QVERIFY2(isShadeOf(image.pixelColor(point), kGreen),
                     qPrintable(describePixel(image, point.x(), point.y())));
        // Outside the circle stays white.
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::white));
        QCOMPARE(image.pixelColor(150, 252), QColor(Qt::white));
    }

    // Two equal categories: the first from the top clockwise (the right half), each moved 10
    // points outwards along its middle; a white gap of 20 points between them.
    void twoEqualCategoriesAreHalvesMovedApart()
    {
        LernixResultView view;
        view.addResult(QStringLiteral("Correct"), 4, kGreen);
        view.addResult(QStringLiteral("Wrong"), 4, kRed);
        const QRectF bounds(0, 0, 300, 260);
        QCOMPARE(view.sliceGeometry(0, 4, QString(), 4, bounds).centre, QPointF(160, 130));
        QCOMPARE(view.sliceGeometry(4, 8, QString(), 4, bounds).centre, QPointF(140, 130));
        // Labels at half the radius from the moved centre.
        QCOMPARE(view.sliceGeometry(0, 4, QStringLiteral("Correct"), 4, bounds).labelRect.center().x(),
                 160 + 115 * 0.5);
        const QImage image = renderResultChart(view);
        QVERIFY2(isShadeOf(image.pixelColor(240, 60), kGreen), qPrintable(describePixel(image, 240, 60)));
        QVERIFY2(isShadeOf(image.pixelColor(60, 200), kRed), qPrintable(describePixel(image, 60, 200)));
        QCOMPARE(image.pixelColor(150, 60), QColor(Qt::white));
        QCOMPARE(image.pixelColor(150, 200), QColor(Qt::white));
    }

    // A category of 0 draws no slice and no label; no records or only zeros draw nothing.
    void emptyCategoriesDrawNothing_data()
    {
        QTest::addColumn<QList<quint32>>("values");
        QTest::addColumn<bool>("blank");
        QTest::newRow("no records") << QList<quint32>{} << true;
        QTest::newRow("all zero") << QList<quint32>{0, 0} << true;
        QTest::newRow("one zero") << QList<quint32>{0, 5} << false;
    }

    void emptyCategoriesDrawNothing()
    {
        QFETCH(QList<quint32>, values);
        QFETCH(bool, blank);
        LernixResultView view;
        for (quint32 value : values)
            view.addResult(QStringLiteral("Category"), value, value ? kRed : kGreen);
        const QImage image = renderResultChart(view);
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        QCOMPARE(image == white, blank);
        if (blank)
            return;
        // The one slice of 5 is the whole circle: nothing green anywhere.
        QCOMPARE(view.sliceGeometry(0, 0, QStringLiteral("Category"), 0, QRectF(0, 0, 300, 260)).radius, 0.0);
        QVERIFY(isShadeOf(image.pixelColor(150, 30), kRed));
        for (int y = 0; y < image.height(); y += 5)
            for (int x = 0; x < image.width(); x += 5)
                QVERIFY(!isShadeOf(image.pixelColor(x, y), kGreen) ||
                        image.pixelColor(x, y) == QColor(Qt::white));
    }

    // Removing the results starts the chart anew.
    void removeResultsEmptiesTheChart()
    {
        LernixResultView view;
        view.addResult(QStringLiteral("Correct"), 3, kGreen);
        view.removeResults();
        QCOMPARE(view.total(), 0);
        QVERIFY(view.results().isEmpty());
        view.addResult(QStringLiteral("Wrong"), 2, kRed);
        QCOMPARE(view.total(), 2);
        QCOMPARE(view.positionToDegrees(1), -90.0f);
    }
};

GM_TEST_MAIN(TestLernixResultView)
#include "TestLernixResultView.moc"
