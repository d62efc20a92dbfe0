/*
 * Checks table cells that show ranks, presets, flags and pictures, plus a text view that pastes
 * plain text. The cells are tested in two ways: static helpers are compared with worked values,
 * and painted output is read back pixel by pixel. A stub document supplies presets, language names
 * and label pictures, so the expected texts and images depend on nothing outside the test. Slots
 * ending in _data fill the table from which Qt Test runs the slot of the same name, once per row.
 */
#include "GMTestMain.h"
#include "kit/MenuExtensions.h"
#include "kit/cells/FlaggedTextCell.h"
#include "kit/cells/ImageAndTextCell.h"
#include "kit/cells/PresetCell.h"
#include "kit/cells/RankCell.h"
#include "kit/fields/GMPastePlainTextTextView.h"
#include "model/preset/GMPreset.h"

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBlock>

namespace {

// Both limits are needed: white also has full blue, and only its red of 255 keeps it from counting
// as stripe.
bool isStripe(QRgb pixel)
{
    // The stripe pattern is blue; the background is white.
    return qBlue(pixel) > 180 && qRed(pixel) < 140;
}

// Stands in for the real labels and records which ones were asked for, so a test can check the
// label numbers as well as the number of pictures.
class Labels : public GMLabelProvider
{
public:
    // Mutable because the const imageForLabel appends to it. The order of the requests is kept.
    mutable QList<int> asked;
    QString stringForLabel(int label) const override { return QString::number(label); }
    QIcon imageForLabel(int label) const override
    {
        asked.append(label);
        QPixmap pixmap(16, 12);
        pixmap.fill(Qt::green);
        return QIcon(pixmap);
    }
};

// Knows one preset, under the id "p1"; any other id gives nullopt, which lets a test cover a
// missing preset. Tests change the preset member directly, and the next lookup returns a copy of
// the new state.
class Document : public GMKitDocument
{
public:
    QString sourceLanguage() const override { return QStringLiteral("French"); }
    QString targetLanguage() const override { return QStringLiteral("English"); }
    std::optional<LernixPresetValues> presetWithID(const QVariant &objectID) const override
    {
        if (objectID.toString() == QLatin1String("p1"))
            return preset;
        return std::nullopt;
    }
    // The pointer refers to a member, so it is valid only as long as this document lives.
    const GMLabelProvider *labels() const override { return &labelProvider; }

    LernixPresetValues preset;
    Labels labelProvider;
};

// Counts the pixels whose grey value is under 128. QRect's bottom() and right() are the last row
// and column inside the rectangle, hence the <= in both loops. The area must lie within the image.
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
        }
    }
    return count;
}

} // namespace

// QTest::addColumn and QFETCH pass presets through the meta-type system. The macro has to stand at
// global scope, outside the anonymous namespace, and before the first use.
Q_DECLARE_METATYPE(LernixPresetValues)

class TestListCells : public QObject
{
    Q_OBJECT

private slots:
    // Values are held to the range 0 to 1 when stored. Text that is no number and an invalid
    // variant both read as 0.
    void rankValueIsClamped()
    {
        QCOMPARE(RankCell::valueForFloat(1.7f).toFloat(), 1.0f);
        QCOMPARE(RankCell::valueForFloat(-0.2f).toFloat(), 0.0f);
        QCOMPARE(RankCell::valueForFloat(0.25f).toFloat(), 0.25f);
        QCOMPARE(RankCell::floatValue(QVariant(0.5)), 0.5f);
        QCOMPARE(RankCell::floatValue(QVariant(QStringLiteral("hard"))), 0.0f);
        QCOMPARE(RankCell::floatValue(QVariant()), 0.0f);
    }

    // The bar is inset by 3 on the left and right, so a frame 106 wide leaves 100 for the full
    // value, and 0.5 gives 50. The size travels as an int and is cast back in the test, which
    // spares the enum a meta-type declaration.
    void rankBarGeometry_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("size");
        QTest::addColumn<QRectF>("bar");
        // A value of 0 would give no width at all, but the bar keeps a minimum of 1.
        QTest::newRow("zero still 1 wide")
            << QRectF(0, 0, 106, 17) << 0.0f << int(RankCell::RegularControlSize) << QRectF(3, 3, 1, 11);
        // The small bar is 9 high, so in 17 it starts at (17 - 9) / 2 = 4.
        QTest::newRow("small in 17") << QRectF(0, 0, 106, 17) << 0.5f << int(RankCell::SmallControlSize)
                                     << QRectF(3, 4, 50, 9);
        // A regular bar is 13 high here, not the 11 it gets in a row of 17, and starts at (30 -
        // 13) / 2 = 8.5. The half point is kept, not rounded.
        QTest::newRow("30 high is centred")
            << QRectF(0, 0, 106, 30) << 1.0f << int(RankCell::RegularControlSize) << QRectF(3, 8.5, 100, 13);
        // The frame leaves 16 - 6 = 10, and 10 * 0.55 = 5.5 becomes 5. The origin is off zero to
        // show that the frame's position is added: 10 + 3 and 20 + 3.
        QTest::newRow("width floored")
            << QRectF(10, 20, 16, 17) << 0.55f << int(RankCell::RegularControlSize) << QRectF(13, 23, 5, 11);
    }

    void rankBarGeometry()
    {
        QFETCH(QRectF, frame);
        QFETCH(float, value);
        QFETCH(int, size);
        QFETCH(QRectF, bar);
        QCOMPARE(RankCell::barRectForFrame(frame, value, RankCell::ControlSize(size)), bar);
    }

    // Paints through a real view, with the column 106 wide and rows 30 high so that the geometry
    // worked out in rankBarGeometry applies. The view does not own its model or delegate, so both
    // are locals that stay alive while it is shown.
    void rankBarIsDrawnInATable()
    {
        QStandardItemModel model(2, 1);
        model.setData(model.index(0, 0), 0.5);
        model.setData(model.index(1, 0), 1.7); // beyond the limits: a full bar
        QTableView table;
        table.setModel(&model);
        RankCell cell;
        table.setItemDelegateForColumn(0, &cell);
        table.horizontalHeader()->hide();
        table.verticalHeader()->hide();
        table.setShowGrid(false);
        table.setColumnWidth(0, 106);
        table.verticalHeader()->setDefaultSectionSize(30);
        // isStripe tells the bar from a white background, so the base colour is fixed here and not
        // left to the system theme.
        QPalette palette = table.palette();
        palette.setColor(QPalette::Base, Qt::white);
        table.setPalette(palette);
        table.resize(200, 100);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage image = table.viewport()->grab().toImage();
        const int row0 = table.rowViewportPosition(0);
        const int row1 = table.rowViewportPosition(1);
        // Half a bar: 50 of the 100 inset points, 13 high in the middle of the row.
        QVERIFY(isStripe(image.pixel(5, row0 + 15)));
        // The half bar covers x from 3 up to 53: 50 is still inside it, 56 is past its end.
        QVERIFY(isStripe(image.pixel(50, row0 + 15)));
        QVERIFY(!isStripe(image.pixel(56, row0 + 15)));
        // The bar runs from 8.5 to 21.5 within the row, so 5 lies above it and 24 below.
        QVERIFY(!isStripe(image.pixel(20, row0 + 5)));
        QVERIFY(!isStripe(image.pixel(20, row0 + 24)));
        // The value 1.7 is drawn as 1, which fills x from 3 up to 103. At 105 the right inset must
        // still be free; an unclamped bar would cover it.
        QVERIFY(isStripe(image.pixel(100, row1 + 15)));
        QVERIFY(!isStripe(image.pixel(105, row1 + 15)));
    }

    // Each part of the summary is a sentence followed by a space, so the expected texts end in a
    // space too.
    void presetSummary_data()
    {
        QTest::addColumn<LernixPresetValues>("preset");
        QTest::addColumn<QString>("summary");
        // Only the retries are set; the mode and the comment sentence come from the defaults of
        // the struct.
        LernixPresetValues written;
        written.numberOfRetries = 1;
        QTest::newRow("written, one attempt")
            << written << QStringLiteral("Normal mode. 1 attempt. Comments displayed with question. ");
        // The casts make values that match no known kind. Their sentences are left out instead of
        // being replaced by some default, and 0 takes the singular "attempt".
        LernixPresetValues none = written;
        none.numberOfRetries = 0;
        none.testKind = GMTestKind(5);
        none.lateComments = GMLateComments(7);
        QTest::newRow("no attempts, unknown kinds") << none << QStringLiteral("0 attempt. ");
        LernixPresetValues choices;
        choices.trainingType = GMTrainingType::MultipleChoice;
        choices.testMCQNumber = 4;
        choices.imageMCQ = true;
        choices.delayedMCQ = true;
        choices.testKind = GMTestKind::UntilLearned;
        choices.numberOfRetries = 3;
        // The language name comes from the document, which is why the expected text says French.
        choices.lateComments = GMLateComments::WithSourceLanguage;
        QTest::newRow("delayed choices with images")
            << choices
            << QStringLiteral("4 delayed choices with images. Until learned. 3 attempts. Comments displayed "
                              "with French. ");
        LernixPresetValues timed;
        timed.trainingType = GMTrainingType::MultipleChoice;
        timed.testMCQNumber = 6;
        timed.testKind = GMTestKind::Continuous;
        timed.numberOfRetries = 2;
        timed.lateComments = GMLateComments::WithTargetLanguage;
        timed.timer = GMTimerMode::CountDown;
        // The duration is in seconds: 90 is shown as 1:30.
        timed.timerDuration = 90;
        QTest::newRow("count-down") << timed
                                    << QStringLiteral("6 choices. Continuous mode. 2 attempts. Comments "
                                                      "displayed with English. Timer duration: 1:30. ");
        // The duration of 90 is still set, but it is mentioned only when the timer counts down.
        LernixPresetValues untimed = timed;
        untimed.timer = GMTimerMode::On;
        untimed.imageMCQ = true;
        untimed.lateComments = GMLateComments::NotShown;
        QTest::newRow("timer not counting down")
            << untimed
            << QStringLiteral("6 choices with images. Continuous mode. 2 attempts. Comments not displayed. ");
    }

    void presetSummary()
    {
        QFETCH(LernixPresetValues, preset);
        QFETCH(QString, summary);
        Document document;
        QCOMPARE(PresetCell::summaryText(preset, &document), summary);
    }

    // Criteria are joined with "and" in a fixed order: review, limit, age. The unit follows the
    // number, so 1 gives "month" and 3 gives "weeks".
    void presetCriteria()
    {
        LernixPresetValues preset;
        QVERIFY(!PresetCell::hasCriteria(preset));
        QCOMPARE(PresetCell::criteriaText(preset), QString());

        preset.testWordsToReview = true;
        preset.testLimit = true;
        preset.testLimitWhat = GMTestLimitWhat::MostDifficultWords;
        preset.testLimitNumber = 10;
        preset.testOldWords = true;
        preset.testOldUnit = GMTestOldUnit::Months;
        preset.testOldNumber = 1;
        QVERIFY(PresetCell::hasCriteria(preset));
        QCOMPARE(PresetCell::criteriaText(preset),
                 QStringLiteral(
                     "only words needed to be reviewed and 10 most difficult words and older than 1 month"));

        LernixPresetValues old;
        old.testOldWords = true;
        old.testOldUnit = GMTestOldUnit::Weeks;
        old.testOldNumber = 3;
        QCOMPARE(PresetCell::criteriaText(old), QStringLiteral("older than 3 weeks"));
        // The kind of limit is left at its default, which reads as random words.
        LernixPresetValues limit;
        limit.testLimit = true;
        limit.testLimitNumber = 20;
        QCOMPARE(PresetCell::criteriaText(limit), QStringLiteral("20 random words"));
    }

    // Entry 0 of labelsToTest stands for the flag, and an entry n above 0 for label n - 1. So {0,
    // 2, 4} gives three pictures, but the provider is asked only for 1 and 3. Marks appear as
    // pictures alone, and the criteria text stays empty.
    void markedCriteriaShowFlagAndLabels()
    {
        Document document;
        LernixPresetValues preset;
        preset.testMarked = true;
        preset.labelsToTest = {0, 2, 4};
        const QList<QImage> images = PresetCell::criteriaImages(preset, &document);
        QCOMPARE(images.size(), 3);
        QCOMPARE(images.at(0).size(), QSize(12, 12)); // the flag
        QCOMPARE(document.labelProvider.asked, (QList<int>{1, 3}));
        QCOMPARE(PresetCell::criteriaText(preset), QString());
    }

    void presetCellDrawsTheCriteriaRowOnlyWithCriteria()
    {
        Document document;
        document.preset.presetName = QStringLiteral("Evening test");
        PresetCell cell;
        cell.setDelegate([&document] { return &document; });
        const QRectF frame(0, 0, 420, 70);
        // The text starts 65 to the right of the inset of 4, at x = 69. The criteria take the
        // lowest 17 points above the bottom inset, so y runs from 49 to 65.
        const QRect criteriaRow(4 + 65, 70 - 4 - 17, 420 - 8 - 65, 17);
        // Each call paints on a fresh white image, so nothing drawn for an earlier state of the
        // preset can be counted again.
        auto render = [&](const QVariant &id) {
            QImage image(420, 70, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            cell.drawInteriorWithFrame(painter, frame, id, false);
            return image;
        };
        QImage image = render(QStringLiteral("p1"));
        QVERIFY(darkPixels(image, QRect(69, 4, 200, 17)) > 0); // the title
        QCOMPARE(darkPixels(image, criteriaRow), 0);

        // The cell reaches the document through its delegate, so this change shows at the next
        // render without telling the cell.
        document.preset.testLimit = true;
        document.preset.testLimitNumber = 5;
        image = render(QStringLiteral("p1"));
        QVERIFY(darkPixels(image, criteriaRow) > 0);
        // A preset the document does not have draws nothing.
        QCOMPARE(darkPixels(render(QStringLiteral("p2")), QRect(0, 0, 420, 70)), 0);
    }

    // All three criteria are set to make their text long as well, in a cell only 300 wide. The
    // text column then spans x from 69 to 295.
    void longTitleAndCriteriaStayOnTheirRows()
    {
        Document document;
        document.preset.presetName =
            QStringLiteral("A very long preset name that goes on and on, far beyond what the row can show");
        document.preset.testWordsToReview = true;
        document.preset.testLimit = true;
        document.preset.testLimitNumber = 25;
        document.preset.testOldWords = true;
        document.preset.testOldUnit = GMTestOldUnit::Months;
        document.preset.testOldNumber = 6;
        PresetCell cell;
        cell.setDelegate([&document] { return &document; });
        QImage image(300, 70, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.drawInteriorWithFrame(painter, QRectF(0, 0, 300, 70), QStringLiteral("p1"), false);
        painter.end();
        // The title's row is drawn to its end (cut with an ellipsis), the summary below it keeps
        // its own text only: no second title line runs into it.
        QVERIFY(darkPixels(image, QRect(69, 4, 227, 17)) > 0);
        // These are the last 16 columns of the text area. Ink here shows that the long title uses
        // the whole width.
        QVERIFY(darkPixels(image, QRect(280, 4, 16, 17)) > 0);
        // The criteria fill their row and draw nothing below it.
        QVERIFY(darkPixels(image, QRect(69, 49, 227, 17)) > 0);
        // The criteria row ends at 49 + 17 = 66, so the remaining 4 rows of pixels must stay
        // white.
        QCOMPARE(darkPixels(image, QRect(0, 66, 300, 4)), 0);
    }

    void presetListScreenshot_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("scale 1") << 1.0;
        QTest::newRow("scale 2") << 2.0;
    }

    // Renders three different presets in a real list at each scale and checks that every icon was
    // painted. The picture is written to disk only on request.
    void presetListScreenshot()
    {
        QFETCH(qreal, ratio);
        // Here an id is the index into presets, matching the row numbers stored in the model
        // below. An index out of range gives nullopt.
        struct Presets : GMKitDocument
        {
            QString sourceLanguage() const override { return QStringLiteral("Français"); }
            QString targetLanguage() const override { return QStringLiteral("English"); }
            std::optional<LernixPresetValues> presetWithID(const QVariant &objectID) const override
            {
                const int row = objectID.toInt();
                return row >= 0 && row < presets.size() ? std::optional(presets.at(row)) : std::nullopt;
            }
            const GMLabelProvider *labels() const override { return &labelProvider; }
            QList<LernixPresetValues> presets;
            Labels labelProvider;
        } document;
        LernixPresetValues written;
        written.presetName = QStringLiteral("Written test");
        written.numberOfRetries = 2;
        LernixPresetValues choice;
        choice.presetName = QStringLiteral("Multiple choice with a name far too long for the list to show");
        choice.trainingType = GMTrainingType::MultipleChoice;
        choice.testMCQNumber = 4;
        choice.testKind = GMTestKind::Continuous;
        choice.testMarked = true;
        choice.labelsToTest = {0, 2};
        choice.testLimit = true;
        choice.testLimitNumber = 20;
        choice.testOldWords = true;
        choice.testOldUnit = GMTestOldUnit::Months;
        choice.testOldNumber = 1;
        choice.testWordsToReview = true;
        LernixPresetValues slideshow;
        slideshow.presetName = QStringLiteral("Slideshow");
        slideshow.trainingType = GMTrainingType::Slideshow;
        slideshow.timer = GMTimerMode::CountDown;
        slideshow.timerDuration = 90;
        // One entry per preset, in the same order as document.presets, because the loop below
        // pairs them by index.
        const QList<QVariantMap> icons{{{"trainingType", 0}, {"testDirection", 0}},
                                       {{"trainingType", 1}, {"testDirection", 3}, {"testKind", 1}},
                                       {{"trainingType", -1}, {"testDirection", 1}}};
        document.presets = {written, choice, slideshow};
        for (int i = 0; i < document.presets.size(); ++i)
            document.presets[i].icon = GMPreset::iconForPreset(icons.at(i), ratio);

        QStandardItemModel model(3, 1);
        for (int row = 0; row < 3; ++row)
            model.setData(model.index(row, 0), row, Qt::EditRole);
        QTableView view;
        view.setModel(&model);
        PresetCell cell;
        cell.setDelegate([&document] { return &document; });
        view.setItemDelegate(&cell);
        view.horizontalHeader()->hide();
        view.verticalHeader()->hide();
        view.horizontalHeader()->setStretchLastSection(true);
        view.verticalHeader()->setDefaultSectionSize(74);
        view.setShowGrid(false);
        view.resize(380, 3 * 74 + 2);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The middle row is selected so that the picture also shows a highlighted cell.
        view.selectRow(1);
        // The image has ratio times as many pixels each way. With the device pixel ratio set, the
        // view still paints in its own coordinates, while pixel() counts real pixels; the icon
        // rectangles below are therefore multiplied by the ratio.
        QImage shot(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::white);
        view.render(&shot);
        // Each icon is drawn: its column is not empty.
        for (int row = 0; row < 3; ++row) {
            const QRect icon(QPoint(4, row * 74 + 4) * ratio, QSize(32, 32) * ratio);
            int drawn = 0;
            for (int y = icon.top(); y <= icon.bottom(); ++y)
                for (int x = icon.left(); x <= icon.right(); ++x)
                    drawn += shot.pixel(x, y) != shot.pixel(icon.topLeft() - QPoint(2, 2)) ? 1 : 0;
            // The threshold grows with the pixel area: 20 at scale 1, 80 at scale 2.
            QVERIFY2(drawn > 20 * ratio * ratio, qPrintable(QString::number(row)));
        }
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            shot.setDevicePixelRatio(1);
            // The scale is part of the name, so the second run does not overwrite the first. The
            // folder has to exist, since save() does not create it.
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("preset-list@%1x.png").arg(ratio))));
        }
    }

    // A picture takes its width plus 4 from the text: 100 - 12 - 4 = 84. Without one,
    // FlaggedTextCell keeps the whole frame, while ImageAndTextCell still indents by 4.
    void textCellGeometry()
    {
        QImage flag(12, 10, QImage::Format_ARGB32);
        flag.fill(Qt::red);
        QCOMPARE(FlaggedTextCell::textFrameForCellFrame(QRect(10, 5, 100, 20), flag), QRect(10, 5, 84, 20));
        QCOMPARE(FlaggedTextCell::textFrameForCellFrame(QRect(10, 5, 100, 20), QImage()),
                 QRect(10, 5, 100, 20));
        // Centring 10 in 21 leaves 5.5 above. The flag rounds its y of 10.5 down to 10, while the
        // picture of ImageAndTextCell, two checks further on, rounds up to 11.
        QCOMPARE(FlaggedTextCell::flagRectForFrame(QRectF(10, 5, 16, 21), flag.size()),
                 QRectF(12, 10, 12, 10));
        QCOMPARE(ImageAndTextCell::imageRectForFrame(QRectF(10, 5, 16, 21), flag.size()),
                 QRectF(12, 11, 12, 10));
        QCOMPARE(ImageAndTextCell::editingFrameForCellFrame(QRect(0, 0, 100, 20), flag),
                 QRect(16, 0, 84, 20));
        QCOMPARE(ImageAndTextCell::editingFrameForCellFrame(QRect(0, 0, 100, 20), QImage()),
                 QRect(4, 0, 96, 20));

        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QStringLiteral("chien"));
        ImageAndTextCell cell;
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        const int plain = cell.sizeHint(option, model.index(0, 0)).width();
        cell.setImage(flag);
        // The same option and index are used for both hints, so the difference is the picture's
        // width alone.
        QCOMPARE(cell.sizeHint(option, model.index(0, 0)).width(), plain + 12);
        // The row's own decoration wins over the cell's picture.
        QImage wide(30, 10, QImage::Format_ARGB32);
        wide.fill(Qt::blue);
        model.setData(model.index(0, 0), wide, Qt::DecorationRole);
        QCOMPARE(cell.imageForIndex(model.index(0, 0)).width(), 30);
    }

    // The clipboard offers the same word as bold red HTML and as plain text. The resulting text is
    // equal either way, so only the format of the inserted fragment tells which one was used: it
    // must be italic, as set for typing, and not bold.
    void pastePlainTextTakesTheTypingAttributes()
    {
        GMPastePlainTextTextView view;
        QTextCharFormat typing;
        typing.setFontItalic(true);
        view.setCurrentCharFormat(typing);
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<b style=\"color:red\">rouge</b>"));
        data->setText(QStringLiteral("rouge"));
        // The clipboard takes ownership of data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        view.paste();
        QCOMPARE(view.toPlainText(), QStringLiteral("rouge"));
        // The first begin() gives the first block, the second its first fragment.
        const QTextFragment fragment = view.document()->begin().begin().fragment();
        QVERIFY(fragment.charFormat().fontItalic());
        QVERIFY(fragment.charFormat().fontWeight() != QFont::Bold);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
GM_TEST_MAIN(TestListCells)
#include "TestListCells.moc"
