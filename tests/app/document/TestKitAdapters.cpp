/*
 * Checks the adapters through which tables, printing and preset drawing read a document's model: a
 * word's column values, presets looked up by object ID, label titles, and column layouts kept in
 * the document's settings. Each test builds its objects in a ModelStack over the same database
 * path, which init deletes before each test and data row. The layout test opens that path twice,
 * so what it restores has been through the store.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMDataKitDocument.h"
#include "document/GMSettingsViewState.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "kit/tables/LernixTableView.h"
#include "kit/tables/TableViewStateFunctions.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// Writes "identifier:width" for each column that tableColumns lists, in that order. One string
// thus checks order, widths and hidden columns together, since a hidden column is missing from it.
QString layoutDump(const QHeaderView *header)
{
    QStringList parts;
    for (int logical : tableColumns(header))
        parts.append(
            QStringLiteral("%1:%2").arg(columnIdentifier(header, logical)).arg(header->sectionSize(logical)));
    return parts.join(QLatin1Char(' '));
}

GMWord *addWord(GMPage *page, const char *source, const char *target, double persistentDifficulty, int mark,
                int label)
{
    GMWord *word = GMWord::insertNewObjectInContext(page->managedObjectContext());
    word->setSourceWord(QString::fromUtf8(source));
    word->setTargetWord(QString::fromUtf8(target));
    word->setPersistentDifficulty(persistentDifficulty);
    word->setMark(mark);
    word->setLabel(label);
    word->setPage(page);
    // Calculated last, once the persistent difficulty and the mark are set and the word belongs to
    // its page.
    word->calculateDifficulty();
    return word;
}

} // namespace

// The word table's column values, preset cells and label menus over a library document's own objects.
class TestKitAdapters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Adapters.sqlite")); }

private slots:
    void init() { QFile::remove(path()); }

    // What a column shows of a word, as the list, speech and printing read it: texts as read,
    // the difficulty between the document's limits.
    void columnValuesOfAWord_data()
    {
        // The dog and cat columns hold the values expected for the two words the test builds. Text
        // columns give plain text: the markup "**le** chien" reads "le chien", and the colour
        // around the cat's target is gone.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QVariant>("dog");
        QTest::addColumn<QVariant>("cat");
        QTest::newRow("Source") << "Source" << QVariant("le chien") << QVariant("le chat");
        QTest::newRow("Target") << "Target" << QVariant("the dog") << QVariant("Кошка");
        QTest::newRow("Comment") << "Comment" << QVariant("") << QVariant("猫 noir");
        // The document's limits are -1 and 5. The dog is added with 5, the upper limit, and shows
        // 100; the cat with -1, the lower one, shows 0.
        QTest::newRow("Difficulty") << "Difficulty" << QVariant(100.0f) << QVariant(0.0f);
        QTest::newRow("Number") << "Number" << QVariant(qlonglong(1)) << QVariant(qlonglong(2));
        QTest::newRow("Mark") << "Mark" << QVariant(true) << QVariant(false);
        QTest::newRow("Image") << "Image" << QVariant(false) << QVariant(false);
        // An identifier without a value of its own gives an invalid QVariant, unlike the dog's
        // missing comment, which is a valid empty string.
        QTest::newRow("unknown") << "MarkAndLabel" << QVariant() << QVariant();
    }

    void columnValuesOfAWord()
    {
        QFETCH(QString, identifier);
        QFETCH(QVariant, dog);
        QFETCH(QVariant, cat);
        ModelStack stack(path());
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setParent(document->rootChapter());
        page->setDocument(document);
        GMWord *dogWord = addWord(page, "**le** chien", "the _dog_", 5, 1, 0);
        GMWord *catWord = addWord(page, "le chat", "{#ff0000 Кошка}", -1, 0, 3);
        catWord->setComment(QStringLiteral("**猫** noir"));
        dogWord->setNumber(1);
        catWord->setNumber(2);
        // The limits are set after both words have been added, so these are the ones in force when
        // the difficulty column is read.
        document->setMinDifficulty(-1);
        document->setMaxDifficulty(5);
        QCOMPARE(GMWordColumnValue(dogWord, identifier), dog);
        QCOMPARE(GMWordColumnValue(catWord, identifier), cat);
        // A null word is allowed and gives an invalid value for each column.
        QVERIFY(!GMWordColumnValue(nullptr, identifier).isValid());
        // Printing's texts are the list's, in the colour asked for.
        if (GMWordColumnPart(identifier) != 0) {
            // Only columns with a text part can be printed; the others have part 0 and are
            // skipped. The plain text must match the list's even though the colour is given by the
            // caller.
            const GMAttributedString printed = GMWordColumnText(catWord, identifier, QColor(Qt::black));
            QVERIFY(printed);
            QCOMPARE(printed->toPlainText(), cat.toString());
        }
    }

    void presetsAndLabelsOfTheDocument()
    {
        ModelStack stack(path());
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        // The second document shares the context, so its preset's ID can be resolved there. Only
        // the check of ownership can turn it down below.
        GMData *other = GMData::insertNewObjectInContext(stack.ctx());
        other->addDefaultDataWithSamplePage(false);
        QVERIFY(stack.ctx()->save());

        GMPreset *preset = document->orderedPresets().value(1);
        // value(1) gives null when there is no second preset, so this guards the calls that
        // follow.
        QVERIFY(preset);
        preset->setTestMarked(true);
        preset->setLabelsToTest(GMIndexSet::withIndexes({0, 3}));
        preset->setTestLimit(true);
        preset->setTestLimitNumber(12);
        GMDataKitDocument kit(document);
        // The preset was changed after the save, so these values come from the live object and not
        // from the store.
        const auto values = kit.presetWithID(QVariant::fromValue(preset->objectID()));
        QVERIFY(values);
        QCOMPARE(values->presetName, preset->presetName());
        QCOMPARE(values->trainingType, preset->trainingType());
        QCOMPARE(values->labelsToTest, (QList<int>{0, 3}));
        QVERIFY(values->testMarked && values->testLimit);
        QCOMPARE(values->testLimitNumber, 12);
        // Another document's preset is not this document's to draw.
        QVERIFY(!kit.presetWithID(QVariant::fromValue(other->orderedPresets().value(0)->objectID())));
        // A string is no object ID and gives an empty result.
        QVERIFY(!kit.presetWithID(QVariant(QStringLiteral("p1"))));

        QCOMPARE(kit.sourceLanguage(), document->sourceLanguage());
        QCOMPARE(kit.labels()->stringForLabel(0), document->stringForLabel(0));
        QCOMPARE(kit.labels()->stringForLabel(2), document->stringForLabel(2));
        QVERIFY(!kit.labels()->stringForLabel(2).isEmpty());
    }

    void columnStatesLiveInTheDocumentsSettings()
    {
        QStandardItemModel model(0, 4);
        const QStringList identifiers = {"Source", "Target", "Comment", "Difficulty"};
        // Saved column states are matched by identifier, so each header section carries one under
        // its own role. The model is declared outside the inner scope because both tables use it.
        for (int column = 0; column < identifiers.size(); ++column)
            model.setHeaderData(column, Qt::Horizontal, identifiers.at(column), LernixColumnIdentifierRole);
        {
            ModelStack stack(path());
            GMData *document = GMData::insertNewObjectInContext(stack.ctx());
            document->addDefaultDataWithSamplePage(false);
            LernixTableView table;
            table.setModel(&model);
            QHeaderView *header = table.horizontalHeader();
            header->resizeSection(0, 130);
            header->resizeSection(1, 95);
            header->resizeSection(3, 70);
            // Sizes and hiding go by logical index, and moving a section does not change that.
            // Difficulty, logical 3, goes to the front, and index 2 on the next line is still
            // Comment.
            header->moveSection(3, 0);
            header->setSectionHidden(2, true);
            GMSettingsViewState state(document->settings());
            saveWordTableColumnStates(header, state);
            // The column states are held in the document's settings, so they reach the file only
            // with this save. The stack and the first table are then destroyed before the path is
            // opened again.
            QVERIFY(stack.ctx()->save());
        }
        ModelStack stack(path());
        const auto documents = GMData::allObjectsInContext(stack.ctx());
        QVERIFY(documents && documents->size() == 1);
        GMSettingsViewState state(documents->first()->settings());
        LernixTableView reopened;
        reopened.setModel(&model);
        QVERIFY(restoreWordTableColumnStates(reopened.horizontalHeader(), state));
        // Order and widths are those of the first table, and the hidden Comment column is absent.
        QCOMPARE(layoutDump(reopened.horizontalHeader()),
                 QStringLiteral("Difficulty:70 Source:130 Target:95"));
    }
};

GM_TEST_MAIN(TestKitAdapters)
#include "TestKitAdapters.moc"
