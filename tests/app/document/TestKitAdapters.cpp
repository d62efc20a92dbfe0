#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMDataKitDocument.h"
#include "document/GMSettingsViewState.h"
#include "document/GMWordRow.h"
#include "kit/LernixTableView.h"
#include "kit/LernixWordTableModel.h"

#include <QHeaderView>
#include <QTemporaryDir>

namespace {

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
    word->calculateDifficulty();
    return word;
}

} // namespace

// The kit's word table, preset cells and label menus over a library document's own objects.
class TestKitAdapters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Adapters.sqlite")); }

private slots:
    void init() { QFile::remove(path()); }

    void wordTableShowsTheDocumentsWords()
    {
        ModelStack stack(path());
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setParent(document->rootChapter());
        page->setDocument(document);
        GMWord *dog = addWord(page, "le chien", "the dog", 5, 1, 0);
        GMWord *cat = addWord(page, "le chat", "the cat", -1, 0, 3);
        document->setMinDifficulty(-1);
        document->setMaxDifficulty(5);

        GMWordRows rows({dog, cat});
        LernixWordTableModel model;
        model.setColumnIdentifiers({"Source", "Target", "Difficulty"});
        model.setWords(rows.rows());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("le chien"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("the cat"));
        // Scaled between the document's limits: the hardest word fills the bar.
        QCOMPARE(model.data(model.index(0, 2)).toFloat(), 1.0f);
        QCOMPARE(model.data(model.index(1, 2)).toFloat(), 0.0f);
        QVERIFY(rows.rows().at(0)->isFlagged());
        QCOMPARE(rows.rows().at(1)->label(), 3);

        // A row whose word is gone draws empty.
        const GMWordRow gone(nullptr);
        QCOMPARE(gone.sourceWord(), QString());
        QCOMPARE(gone.relativeDifficulty(), 0.0f);
    }

    // The word table and the data library agree on which words are flagged, and the table
    // reads any of the word's columns through the one identifier lookup.
    void flagAndColumnsFollowTheWord_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("not flagged") << 0 << false;
        QTest::newRow("flagged") << 1 << true;
        QTest::newRow("other marks flag too") << 2 << true;
        QTest::newRow("negative") << -1 << true;
    }

    void flagAndColumnsFollowTheWord()
    {
        QFETCH(int, mark);
        QFETCH(bool, flagged);
        ModelStack stack(path());
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setParent(document->rootChapter());
        page->setDocument(document);
        GMWord *word = addWord(page, "la maison", "the house", 0, mark, 2);
        word->setNumber(7);

        GMWordRows rows({word});
        const LernixWordRow *row = rows.rows().at(0);
        QCOMPARE(row->isFlagged(), flagged);
        QCOMPARE(word->isFlagged(), flagged);
        QCOMPARE(word->objectForIdentifier(QStringLiteral("Mark")).isValid(), flagged);

        LernixWordTableModel model;
        model.setColumnIdentifiers({"Source", "Number", "MarkAndLabel", "Unknown"});
        model.setWords(rows.rows());
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("la maison"));
        QCOMPARE(model.data(model.index(0, 1)).toLongLong(), 7);
        QCOMPARE(model.data(model.index(0, 2)).toLongLong(), 2 + mark * 512);
        QVERIFY(!model.data(model.index(0, 3)).isValid());
        for (const QString identifier : {"Source", "Number", "MarkAndLabel"})
            QCOMPARE(row->objectForIdentifier(identifier), word->objectForIdentifier(identifier));
    }

    void presetsAndLabelsOfTheDocument()
    {
        ModelStack stack(path());
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        GMData *other = GMData::insertNewObjectInContext(stack.ctx());
        other->addDefaultDataWithSamplePage(false);
        QVERIFY(stack.ctx()->save());

        GMPreset *preset = document->orderedPresets().value(1);
        QVERIFY(preset);
        preset->setTestMarked(true);
        preset->setLabelsToTest(GMIndexSet::withIndexes({0, 3}));
        preset->setTestLimit(true);
        preset->setTestLimitNumber(12);
        GMDataKitDocument kit(document);
        const auto values = kit.presetWithID(QVariant::fromValue(preset->objectID()));
        QVERIFY(values);
        QCOMPARE(values->presetName, preset->presetName());
        QCOMPARE(values->trainingType, preset->trainingType());
        QCOMPARE(values->labelsToTest, (QList<int>{0, 3}));
        QVERIFY(values->testMarked && values->testLimit);
        QCOMPARE(values->testLimitNumber, 12);
        // Another document's preset is not this document's to draw.
        QVERIFY(!kit.presetWithID(QVariant::fromValue(other->orderedPresets().value(0)->objectID())));
        QVERIFY(!kit.presetWithID(QVariant(QStringLiteral("p1"))));

        QCOMPARE(kit.sourceLanguage(), document->sourceLanguage());
        QCOMPARE(kit.labels()->stringForLabel(0), document->stringForLabel(0));
        QCOMPARE(kit.labels()->stringForLabel(2), document->stringForLabel(2));
        QVERIFY(!kit.labels()->stringForLabel(2).isEmpty());
    }

    void columnStatesLiveInTheDocumentsSettings()
    {
        LernixWordTableModel model;
        model.setColumnIdentifiers({"Source", "Target", "Comment", "Difficulty"});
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
            header->moveSection(3, 0);
            header->setSectionHidden(2, true);
            GMSettingsViewState state(document->settings());
            saveWordTableColumnStates(header, state);
            QVERIFY(stack.ctx()->save());
        }
        ModelStack stack(path());
        const auto documents = GMData::allObjectsInContext(stack.ctx());
        QVERIFY(documents && documents->size() == 1);
        GMSettingsViewState state(documents->first()->settings());
        LernixTableView reopened;
        reopened.setModel(&model);
        QVERIFY(restoreWordTableColumnStates(reopened.horizontalHeader(), state));
        QCOMPARE(layoutDump(reopened.horizontalHeader()),
                 QStringLiteral("Difficulty:70 Source:130 Target:95"));
    }
};

GM_TEST_MAIN(TestKitAdapters)
#include "TestKitAdapters.moc"
