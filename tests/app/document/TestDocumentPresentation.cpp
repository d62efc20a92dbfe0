/*
 * Checks how a document presents itself: its fonts and writing directions, its label titles and
 * swatches, and the view, window and document controllers bound to it. Most tests write a package
 * with writePackage, load it with openPackage and compare what the document answers; those about
 * persistence flush, destroy the document and open the same package again. Files live in one
 * temporary directory, which cleanup empties after each test and data row while it also resets the
 * static library context and alert presenter. Tests with a _data partner run once for each row
 * that partner adds.
 */
#include "GMTestMain.h"
#include "app/FirstButtonPresenter.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentLabels.h"
#include "document/GMViewController.h"
#include "document/GMWindowController.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "document/LernixLabel.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMSettings.h"
#include "store/GMUndoManager.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// The stack is local, so the store is saved and its context gone before a test opens the package
// as a document. prepare runs before the save, which is how a test gets its own labels into the
// store. A failing QVERIFY returns from this helper only; the calling test carries on and fails
// later on what it reads.
void writePackage(const QString &package, const std::function<void(GMData *)> &prepare = {})
{
    QVERIFY(QDir().mkpath(GMDocumentStoreFolderPath(package)));
    ModelStack stack(GMDocumentStorePath(package));
    DocumentTree tree(stack.ctx(), 3, 3);
    if (prepare)
        prepare(tree.document);
    QVERIFY(stack.ctx()->save());
}

// The caller owns the document. A failed read is only logged and the document is returned all the
// same, so a broken package shows up as a warning followed by failing comparisons. Tests that need
// their changes on disk call flushUnsavedChanges themselves.
std::unique_ptr<LernixDocument> openPackage(const QString &package)
{
    auto document = std::make_unique<LernixDocument>();
    document->setAutosaveDelay(0);
    GMError error;
    if (!document->readFromURL(QUrl::fromLocalFile(package), kLernixNativeType, &error))
        qWarning("open: %s", qPrintable(error.description()));
    return document;
}

QVariantMap labelEntry(const QString &title, const QVariantList &colour)
{
    QVariantMap entry;
    // A null title leaves the key out altogether, while an empty but non-null one would be stored.
    // The row "entry without title" depends on this difference.
    if (!title.isNull())
        entry.insert(QStringLiteral("Title"), title);
    entry.insert(QStringLiteral("ColorData"), colour);
    return entry;
}

// Nine labels as a new document gets them: titled "L1".."L9", red rising by label.
QVariantList nineLabels()
{
    QVariantList labels;
    // Labels count from 1 but the list from 0, so label 3 is entry 2, with the title "L3" and red
    // 3 / 10.0 = 0.3.
    for (int i = 1; i <= 9; ++i)
        labels.append(labelEntry(QStringLiteral("L%1").arg(i), {i / 10.0, 0.0, 0.0, 1.0}));
    return labels;
}

// Hears every property change signal of an object, by property name.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    // Connects the notify signal of each property to note() through the meta-object, so a test
    // need not name the signals. Starting at propertyOffset() leaves out inherited properties such
    // as objectName. Properties sharing one notify signal would each get a connection, and m_names
    // would keep only the last of their names.
    explicit SignalRecorder(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("note()"));
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            connect(source, property.notifySignal(), this, slot);
            m_names.insert(property.notifySignalIndex(), QString::fromLatin1(property.name()));
        }
    }
    QStringList heard;

public slots:
    // senderSignalIndex() has a meaning only while a signal is calling this slot. It is the same
    // method index that notifySignalIndex() gave when the names were stored, so the lookup yields
    // the property name.
    void note() { heard.append(m_names.value(senderSignalIndex())); }

private:
    QHash<int, QString> m_names;
};

} // namespace

// What a document shows of itself: its fonts, its labels, and the controllers that bind
// windows to it.
class TestDocumentPresentation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test calls this after each test function and each data row, also after a failure. The
    // library context and the presenter are static pointers to locals of the test that set them,
    // so they must not carry over into the next one. Packages are directories and need a recursive
    // removal; the defaults file and the library store are plain files.
    void cleanup()
    {
        LernixDocument::setLibraryContext(nullptr);
        GMAlertPresenter::setShared(nullptr);
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QFileInfo(path(name)).isDir() ? void(QDir(path(name)).removeRecursively())
                                          : void(QFile::remove(path(name)));
    }

    // Nothing here sets a font, so the family and size have to come from the system's general
    // font, for the plain and the test sizes alike, and the writing direction is 0.
    void fontsDefaultToTheSystemFont()
    {
        const QString package = path(QStringLiteral("Defaults.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QCOMPARE(document->sourceFontFamilyName(), system.family());
        QCOMPARE(document->commentFontFamilyName(), system.family());
        QCOMPARE(document->targetFontSize(), float(system.pointSizeF()));
        QCOMPARE(document->commentTestFontSize(), float(system.pointSizeF()));
        QCOMPARE(document->sourceWritingDirection(), qint64(0));
        // The expected family also passes through a QFont, so both sides have had the same
        // treatment of the name.
        QCOMPARE(document->targetFont().family(), QFont(system.family()).family());
        QVERIFY(document->rowHeight() >= 8.0f);
        QVERIFY(LernixDocument::rowHeightForFontFamilyName(system.family(), 1.0f) < 8.0f ||
                document->rowHeight() >= 8.0f);
    }

    // A word's texts in the document's fonts: what is stored when a family is missing, and the
    // face, size, colour and spacing the text is shown in.
    void wordTextsInTheDocumentFonts()
    {
        ModelStack stack;
        GMUndoManager undo;
        // The test opens and closes its undo group by hand around the calls it watches, so
        // grouping must not depend on the event loop.
        undo.setGroupsByEvent(false);
        stack.ctx()->setUndoManager(&undo);
        DocumentTree tree(stack.ctx(), 1);
        GMWord *word = tree.words.first();
        word->setSourceWord(QStringLiteral("**Haus** {#ff0000 rot}"));
        word->setComment(QStringLiteral("_note_"));
        GMSettings *settings = tree.document->settings();
        settings->setFloat(21, QStringLiteral("sourceFontSize"));
        settings->setFloat(30, QStringLiteral("sourceTestFontSize"));
        settings->setFloat(17, QStringLiteral("targetFontSize"));
        // The setup's own edits are processed first and then dropped from the undo stack. Left
        // pending, they could be registered inside the group below, and the canUndo check would no
        // longer speak of the presentation alone.
        stack.ctx()->processPendingChanges();
        undo.removeAllActions();

        const GMWordPresentation presentation(word);
        undo.beginUndoGrouping();
        const GMAttributedString source = presentation.sourceAttributedStringWithTextColor(QColor(0, 0, 255));
        const GMAttributedString comment = presentation.commentAttributedStringWithTextColor(std::nullopt);
        // Key 10 stands for the comment, the same number partForFontKey gives for a comment key.
        const GMAttributedString keyed = presentation.attributedTextForKey(10, std::nullopt);
        // Changes made while showing the texts are processed inside the group, so an undoable one
        // would be caught by the check on canUndo.
        stack.ctx()->processPendingChanges();
        undo.endUndoGrouping();
        // Showing is no edit: the defaults are stored, but there is nothing to undo.
        QCOMPARE(settings->objectForKey(QStringLiteral("sourceFontFamilyName")).toString(),
                 QStringLiteral("Helvetica"));
        // The two defaults differ: the missing source family is stored as Helvetica under its own
        // key, whereas the comment's own key stays empty and "-system" goes under a separate one.
        // The comment is accordingly shown in the system family.
        QVERIFY(!settings->objectForKey(QStringLiteral("commentFontFamilyName")).isValid());
        QCOMPARE(settings->objectForKey(QStringLiteral("kGMIOSCommentFontFamilyName")).toString(),
                 QStringLiteral("-system"));
        QVERIFY(!undo.canUndo());

        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // Reads the first fragment of the first block, so the checks speak only for the start of a
        // text: for the source that is the bold "Haus", not the red "rot". The text must be
        // non-null and hold at least one fragment.
        const auto firstFormat = [](const GMAttributedString &text) {
            return text->begin().begin().fragment().charFormat();
        };
        QCOMPARE(source->toPlainText(), QStringLiteral("Haus rot"));
        QCOMPARE(firstFormat(source).font().family(), QFont(QStringLiteral("Helvetica")).family());
        QCOMPARE(firstFormat(source).font().pointSizeF(), 21.0);
        QVERIFY(firstFormat(source).font().bold());
        QCOMPARE(source->begin().blockFormat().lineHeight(), 5.0);
        // Turning the shown text back into markup must give the stored string exactly, so neither
        // the blue text colour passed in nor the document's font may leak into the markup.
        QCOMPARE(GMWordMarkupFromAttributedString(*source), word->sourceWord());
        QCOMPARE(firstFormat(comment).font().family(), system.family());
        QVERIFY(firstFormat(comment).font().italic());
        // The comment in the key-based text takes the target size.
        QCOMPARE(firstFormat(keyed).font().pointSizeF(), 17.0);
        QCOMPARE(keyed->begin().blockFormat().lineHeight(), 2.0);
        // The test variant takes 30 from sourceTestFontSize, where the plain source text above
        // took 21 from sourceFontSize.
        QCOMPARE(presentation.sourceAttributedStringForTestWithTextColor(std::nullopt)
                     ->begin()
                     .begin()
                     .fragment()
                     .charFormat()
                     .font()
                     .pointSizeF(),
                 30.0);
        // A word without a target text has none to show.
        word->setTargetWord(QString());
        // Either a null result or an empty text counts as nothing to show, so callers have to be
        // ready for both.
        QVERIFY(!presentation.targetAttributedStringWithTextColor(std::nullopt) ||
                presentation.targetAttributedStringWithTextColor(std::nullopt)->isEmpty());
        // 3 is not the number of a text, so both the text and the font key come back null and not
        // as some default.
        QVERIFY(presentation.textForKey(3).isNull());
        QVERIFY(GMWordPresentation::fontKeyFor(3).isNull());
        // Locals are destroyed in reverse order, so the undo manager goes before the stack.
        // Detaching it here keeps the context from holding a pointer to a destroyed manager.
        stack.ctx()->setUndoManager(nullptr);
    }

    // The columns are QVariants because the function under test takes a value of any type.
    // Attributed text becomes markup again; a string comes back untouched, even with leading
    // spaces and an unclosed "**", and so does the number 7.
    void markupOfAnEditedText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("markup");
        const auto text = [](const QString &markup) {
            return QVariant::fromValue(GMAttributedStringFromWordMarkup(markup, QFont(), GMLabelTextColor()));
        };
        QTest::newRow("attributed") << text(QStringLiteral("{#00ff00 _a_} b"))
                                    << QVariant(QStringLiteral("{#00ff00 _a_} b"));
        QTest::newRow("plain string unchanged")
            << QVariant(QStringLiteral("  **x")) << QVariant(QStringLiteral("  **x"));
        QTest::newRow("number unchanged") << QVariant(7) << QVariant(7);
    }

    void markupOfAnEditedText()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, markup);
        QCOMPARE(GMWordPresentation::markdownStringFromAttributedString(value), markup);
    }

    // Covers the round trip of font settings through the store, then a family name that the system
    // cannot resolve.
    void fontSettingsTravelWithTheDocument()
    {
        const QString package = path(QStringLiteral("Fonts.glosm"));
        writePackage(package);
        const QString family = QFontDatabase::families().value(0);
        QVERIFY(!family.isEmpty());
        {
            // The inner scope destroys this document before the package is opened again, so the
            // values read below can only come from the store.
            auto document = openPackage(package);
            document->setSourceFontFamilyName(family);
            document->setSourceFontSize(31.5f);
            document->setTargetTestFontSize(40.0f);
            document->setCommentWritingDirection(1);
            document->setTargetWritingDirection(-1);
            // No name keeps the stored one.
            document->setSourceFontFamilyName(QString());
            QVERIFY(document->flushUnsavedChanges());
        }
        auto document = openPackage(package);
        QCOMPARE(document->sourceFontFamilyName(), family);
        QCOMPARE(document->sourceFontSize(), 31.5f);
        // 31.5 has an exact binary form, so the float setting and the double point size agree
        // without rounding.
        QCOMPARE(document->sourceFont().pointSizeF(), 31.5);
        QCOMPARE(document->targetTestFontSize(), 40.0f);
        QCOMPARE(document->commentWritingDirection(), qint64(1));
        QCOMPARE(document->targetWritingDirection(), qint64(-1));
        GMSettings *settings = document->gmData()->settings();
        QCOMPARE(settings->objectForKey(QStringLiteral("sourceFontSize")).toFloat(), 31.5f);
        // The row must be at least as high as its source font needs; at 31.5 points that is the
        // largest plain size set here. The test size of 40 is not part of this lower bound.
        QVERIFY(document->rowHeight() >= LernixDocument::rowHeightForFontFamilyName(family, 31.5f));
        QVERIFY(document->rowHeight() > 30.0f);

        // A family the system does not know gives the system font at the stored size.
        document->setTargetFontFamilyName(QStringLiteral("No Such Family Anywhere"));
        document->setTargetFontSize(20.0f);
        QCOMPARE(document->targetFontFamilyName(), QStringLiteral("No Such Family Anywhere"));
        QCOMPARE(document->targetFont().family(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        QCOMPARE(document->targetFont().pointSizeF(), 20.0);
    }

    // A plain size or family changes the name or size, the font built from it and the row height,
    // announced in that order. Test sizes and writing directions announce only themselves, since
    // neither the plain font nor the row height follows from them.
    void settersAnnounceTheirKeys_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("source size") << "sourceSize"
                                     << QStringList{"sourceFontSize", "sourceFont", "rowHeight"};
        QTest::newRow("source test size") << "sourceTestSize" << QStringList{"sourceTestFontSize"};
        QTest::newRow("comment family")
            << "commentFamily" << QStringList{"commentFontFamilyName", "commentFont", "rowHeight"};
        QTest::newRow("target direction") << "targetDirection" << QStringList{"targetWritingDirection"};
    }

    void settersAnnounceTheirKeys()
    {
        QFETCH(QString, setter);
        QFETCH(QStringList, heard);
        const QString package = path(QStringLiteral("Signals.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        // The recorder is attached after the package has been read, so signals sent during loading
        // are not in its list.
        SignalRecorder recorder(document.get());
        if (setter == QLatin1String("sourceSize"))
            document->setSourceFontSize(18);
        else if (setter == QLatin1String("sourceTestSize"))
            document->setSourceTestFontSize(18);
        else if (setter == QLatin1String("commentFamily"))
            document->setCommentFontFamilyName(QStringLiteral("Serif"));
        else
            document->setTargetWritingDirection(1);
        // Comparing the whole list makes the order count, and an extra or repeated signal fails as
        // well.
        QCOMPARE(recorder.heard, heard);
    }

    // The part column is the number expected from partForFontKey: 1 for source, 2 for target, 10
    // for comment, and 0 for a key that has nothing to do with fonts.
    void globalFontPreferencesReachTheDocument_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("part");
        QTest::newRow("source size") << "sourceFontSize" << QVariant(22.5) << 1;
        QTest::newRow("target family") << "targetFontFamilyName" << QVariant(QStringLiteral("Serif")) << 2;
        QTest::newRow("comment test size") << "commentTestFontSize" << QVariant(19.0) << 10;
        QTest::newRow("target direction") << "targetWritingDirection" << QVariant(1) << 2;
        QTest::newRow("no font key") << "LXPrefsRightRatio" << QVariant(3.0) << 0;
    }

    void globalFontPreferencesReachTheDocument()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, part);
        const QString package = path(QStringLiteral("Preference.glosm"));
        writePackage(package);
        {
            auto document = openPackage(package);
            QCOMPARE(LernixDocument::partForFontKey(key), part);
            // The return value tells whether the document took the preference. A key with part 0
            // is refused, and the check after reopening makes sure that nothing was stored for it.
            QCOMPARE(document->takeFontPreference(key, value), part != 0);
            QVERIFY(document->flushUnsavedChanges());
        }
        auto document = openPackage(package);
        if (part == 0) {
            QVERIFY(!document->gmData()->settings()->objectForKey(key).isValid());
            return;
        }
        // The preference key doubles as the name of the document's property, so one line reads
        // back each row's value.
        const QVariant read = document->property(key.toLatin1().constData());
        // Compared as text because the property may hold another number type than the row: the
        // direction is an int 1 in the table but a qint64 in the document.
        QCOMPARE(read.toString(), value.toString());
    }

    // Label 0 is the built-in "None" in white and is not taken from the list. Labels 1 to 9 map to
    // entries 0 to 8, and a number outside that range falls back to the last entry, so both 12 and
    // -1 give "L9".
    void labelsFromTheDocumentSettings_data()
    {
        QTest::addColumn<QVariantList>("labels");
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("colour");
        // A default-constructed QColor is invalid and marks the row in which no colour is
        // expected.
        const QColor none;
        QTest::newRow("none") << nineLabels() << 0 << "None" << QColor::fromRgbF(1, 1, 1, 1);
        QTest::newRow("third") << nineLabels() << 3 << "L3" << QColor::fromRgbF(0.3f, 0, 0, 1);
        QTest::newRow("beyond the list takes the last")
            << nineLabels() << 12 << "L9" << QColor::fromRgbF(0.9f, 0, 0, 1);
        QTest::newRow("negative takes the last")
            << nineLabels() << -1 << "L9" << QColor::fromRgbF(0.9f, 0, 0, 1);
        // With an empty list there is no last entry to fall back on, so the title is made from the
        // number and there is no colour. The next row lacks only the title: it gets "Label 1" but
        // keeps its green.
        QTest::newRow("no labels") << QVariantList() << 4 << "Label 4" << none;
        QTest::newRow("entry without title") << QVariantList{labelEntry(QString(), {0.0, 1.0, 0.0, 1.0})} << 1
                                             << "Label 1" << QColor::fromRgbF(0, 1, 0, 1);
    }

    void labelsFromTheDocumentSettings()
    {
        QFETCH(QVariantList, labels);
        QFETCH(int, label);
        QFETCH(QString, title);
        QFETCH(QColor, colour);
        const QString package = path(QStringLiteral("Labels.glosm"));
        // The labels are set before writePackage saves, so the document finds them in the store
        // when it opens.
        writePackage(package, [&](GMData *data) {
            data->settings()->setObjectForKey(labels, QStringLiteral("Labels"));
        });
        auto document = openPackage(package);
        GMDocumentLabels *documentLabels = document->labels();
        QVERIFY(documentLabels);
        QCOMPARE(documentLabels->stringForLabel(label), title);
        const QColor found = documentLabels->colorForLabel(label);
        QCOMPARE(found.isValid(), colour.isValid());
        if (colour.isValid())
            QCOMPARE(found.rgba(), colour.rgba());
        const QImage image = documentLabels->imageForLabel(label);
        // Without a colour there is no swatch to draw, and the plain picture is null.
        QCOMPARE(image.isNull(), !colour.isValid());
        if (colour.isValid()) {
            QCOMPARE(image.size(), QSize(16, 12));
            // The swatch's lower half is the label's colour.
            QVERIFY(qAbs(QColor(image.pixel(8, 8)).red() - colour.red()) < 60);
        }
        // The flagged picture has its own size and exists on each row, even where the label has no
        // colour and the plain picture is null.
        QCOMPARE(documentLabels->imageForLabel(label, true).size(), QSize(16, 16));
    }

    // Titles are read from the settings each time, but a picture once asked for is kept until
    // labelColorsDidChange is called. Code that changes label colours therefore has to make that
    // call, or the old swatch stays.
    void labelPicturesFollowTheColours()
    {
        const QString package = path(QStringLiteral("Colours.glosm"));
        writePackage(package, [](GMData *data) {
            data->settings()->setObjectForKey(nineLabels(), QStringLiteral("Labels"));
        });
        auto document = openPackage(package);
        GMDocumentLabels *labels = document->labels();
        const QImage before = labels->imageForLabel(2);
        const QImage flagged = labels->imageForLabel(2, true);
        QVERIFY(flagged != labels->imageForLabel(2, false));
        QVariantList changed = nineLabels();
        // Entry 1 is label 2, the one whose pictures were fetched above.
        changed[1] = labelEntry(QStringLiteral("Blue"), {0.0, 0.0, 1.0, 1.0});
        document->gmData()->settings()->setObjectForKey(changed, QStringLiteral("Labels"));
        QCOMPARE(labels->stringForLabel(2), QStringLiteral("Blue"));
        // The settings already hold blue, yet the picture is still the earlier one; the new colour
        // appears only after the call below.
        QCOMPARE(labels->imageForLabel(2), before);
        labels->labelColorsDidChange();
        QVERIFY(QColor(labels->imageForLabel(2).pixel(8, 8)).blue() > 150);

        const QList<LernixLabel *> list = labels->labels();
        // Eleven entries: flagged words with index -1, then "None", then the nine labels of the
        // document.
        QCOMPARE(list.size(), 11);
        QCOMPARE(list.first()->index(), -1);
        QCOMPARE(list.first()->name(), QStringLiteral("Flagged Words"));
        QVERIFY(!list.first()->image().isNull());
        QCOMPARE(list.at(1)->name(), QStringLiteral("None"));
        QCOMPARE(list.last()->name(), QStringLiteral("L9"));
        // The list holds pointers, so equality means that a second call returns the same label
        // objects and does not create new ones.
        QCOMPARE(labels->labels(), list);
    }

    // Setting a represented object announces the context, then the document, then the data, once
    // each. Clearing it announces three more, which makes six, and leaves all three getters null.
    void viewControllerTakesTheDocumentOnce()
    {
        const QString package = path(QStringLiteral("View.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        GMViewController controller;
        QStringList heard;
        connect(&controller, &GMViewController::managedObjectContextChanged, this,
                [&] { heard << "context"; });
        connect(&controller, &GMViewController::documentChanged, this, [&] { heard << "document"; });
        connect(&controller, &GMViewController::dataChanged, this, [&] { heard << "data"; });
        controller.setRepresentedObject(document.get());
        QCOMPARE(heard, QStringList({"context", "document", "data"}));
        QCOMPARE(controller.data(), document->gmData());
        QCOMPARE(controller.managedObjectContext(), document->managedObjectContext());
        controller.setRepresentedObject(nullptr);
        QCOMPARE(heard.size(), 6);
        QVERIFY(!controller.document() && !controller.data() && !controller.managedObjectContext());
    }

    // The controller keeps no data of its own: with no document its getters answer null, and with
    // one they return the document's own objects.
    void windowControllerReadsThroughItsDocument()
    {
        GMWindowController controller;
        QVERIFY(!controller.data() && !controller.managedObjectContext() && !controller.undoManager());
        const QString package = path(QStringLiteral("Window.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        controller.setDocument(document.get());
        QCOMPARE(controller.data(), document->gmData());
        QCOMPARE(controller.windowWillReturnUndoManager(), document->undoManager());
        // The document may be destroyed while its window controller lives on. The controller must
        // then answer null and not reach for the old object.
        document.reset();
        QVERIFY(!controller.data());
    }

    void theMainWindowIsTheFirstWindowController()
    {
        LernixDocument document;
        QVERIFY(!document.mainWindowController());
        QObject main;
        QObject other;
        // The factory is static and its lambda refers to a local object, so it must be cleared
        // before this test ends.
        LernixDocument::setWindowControllerFactory([&](LernixDocument *) { return &main; });
        document.makeWindowControllers();
        document.addWindowController(&other);
        // Cleared before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the factory pointing at a destroyed local.
        LernixDocument::setWindowControllerFactory({});
        QCOMPARE(document.mainWindowController(), &main);
        QCOMPARE(document.windowControllers(), QList<QObject *>({&main, &other}));
        {
            // A window controller that is destroyed drops out of the document's list without being
            // removed by hand, leaving the two added before.
            QObject gone;
            document.addWindowController(&gone);
        }
        QCOMPARE(document.windowControllers().size(), 2);
    }

    void documentControllerOpensAndRemembers()
    {
        GMUserDefaults defaults(path(QStringLiteral("defaults.ini")));
        FirstButtonPresenter presenter;
        GMAlertPresenter::setShared(&presenter);
        // The library outlives the documents in it.
        ModelStack library(path(QStringLiteral("Library.sqlite")));
        LernixDocumentController controller(&defaults);
        const QString package = path(QStringLiteral("Open.glosm"));
        writePackage(package);

        // A file chosen inside the package opens the package, once.
        controller.setOpenPanel([&](QWidget *, std::function<void(const QList<QUrl> &)> done) {
            // Stands in for the panel by answering at once with two URLs, the store file within
            // the package and the package itself. Both lead to the same package, so one document
            // opens and one recent entry is noted.
            done({QUrl::fromLocalFile(GMDocumentStorePath(package)), QUrl::fromLocalFile(package)});
        });
        controller.openDocument(nullptr);
        QCOMPARE(controller.documents().size(), 1);
        LernixDocument *document = controller.documents().first();
        QCOMPARE(document->fileURL(), QUrl::fromLocalFile(package));
        QCOMPARE(controller.recentDocumentURLs(), QList<QUrl>{QUrl::fromLocalFile(package)});

        // A failed read is shown and opens nothing.
        GMError error;
        // Neither the folder nor the package exists. The caller receives the error and the shared
        // presenter shows it, while the document opened earlier stays the only one.
        QVERIFY(!controller.openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path(QStringLiteral("gone/x.glosm"))), &error));
        QCOMPARE(error.code(), 20);
        QCOMPARE(presenter.shown, QStringList{QStringLiteral("Could not create file package")});
        QCOMPARE(controller.documents().size(), 1);

        // Library documents open by their object URI and are remembered by it.
        LernixDocument::setLibraryContext(library.ctx());
        LernixDocument *untitled = controller.openUntitledDocument();
        QVERIFY(untitled && untitled->isInLibrary());
        // The library is saved before the URI is read, so the object it names is in the store by
        // the time the document is closed and opened again.
        QVERIFY(library.ctx()->save());
        const QUrl uri = untitled->fileURL();
        controller.closeDocument(untitled);
        LernixDocument *reopened = controller.openDocumentWithContentsOfURL(uri);
        QVERIFY(reopened);
        QCOMPARE(controller.documentForURL(uri), reopened);
        // The newest entry comes first, so the library document stands ahead of the package opened
        // earlier.
        QCOMPARE(controller.recentDocumentURLs(), QList<QUrl>({uri, QUrl::fromLocalFile(package)}));
        // With these fifteen, seventeen different URLs have been noted. The list is cut to its
        // maximum from the old end, since 14.glosm, noted last, is at the front.
        for (int i = 0; i < 15; ++i)
            controller.noteNewRecentDocumentURL(QUrl::fromLocalFile(path(QStringLiteral("%1.glosm").arg(i))));
        QCOMPARE(controller.recentDocumentURLs().size(), LernixDocumentController::kMaximumRecentDocuments);
        QCOMPARE(controller.recentDocumentURLs().first().fileName(), QStringLiteral("14.glosm"));
    }
};

// The moc output is included below because the Q_OBJECT classes are defined in this source file
// and not in a header.
GM_TEST_MAIN(TestDocumentPresentation)
#include "TestDocumentPresentation.moc"
