/*
 * Opens a real main window on a small library document and works its info sheet as a user would:
 * fill in fields, choose voices, press Done or cancel. InfoLibrary builds the store and registers
 * it as the library context; openWindow() then reads the document from it by its URI and makes the
 * window. Each test compares the document, the languages or their voices before and after the
 * sheet closes. One undo manager, emptied before the sheet opens, shows whether the sheet wrote
 * anything and whether a single undo takes it all back. The document has to go before the library
 * it reads from, which cleanup() sees to.
 */
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMDocumentMetadataWindowController.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "kit/media/GMVoicePopUp.h"
#include "kit/media/VoiceFunctions.h"
#include "model/GMLanguage.h"
#include "store/GMUndoManager.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>

namespace {

// A library document with two languages and a few words.
struct InfoLibrary
{
    ModelStack stack;
    GMUndoManager undoManager;
    // Belongs to the stack's context, not to this struct.
    GMData *data = nullptr;

    InfoLibrary()
    {
        GMManagedObjectContext *context = stack.ctx();
        context->setUndoManager(&undoManager);
        for (const QString &name : {QStringLiteral("English"), QStringLiteral("German")})
            GMLanguage::eventuallyAddLanguage(name, context);
        // Makes 12 words, the number the statistics line is checked against. The tree object
        // itself is needed only here; the document it made stays in the context.
        DocumentTree tree(context, 12, 5);
        data = tree.document;
        data->setTitle(QStringLiteral("Holiday Words"));
        data->setAuthor(QStringLiteral("Ann"));
        data->setComments(QStringLiteral("For the trip."));
        data->setSourceLanguage(QStringLiteral("English"));
        data->setTargetLanguage(QStringLiteral("German"));
        GMError error;
        // Saved so that openWindow() can open the document from the store by its URI. Going on
        // without a stored document would make every later check meaningless, hence the abort.
        if (!context->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
        undoManager.removeAllActions();
        LernixDocument::setLibraryContext(context);
    }
    // Runs before the members are destroyed, so the library context is unset while the stack still
    // exists.
    ~InfoLibrary() { LernixDocument::setLibraryContext(nullptr); }
};

// The order is title, author, source, target, comments, the same as in the "typed" column of
// editsUndoInOneStep_data(), so the two lists can be compared directly.
QStringList described(GMData *data)
{
    return {data->title(), data->author(), data->sourceLanguage(), data->targetLanguage(), data->comments()};
}

} // namespace

// The document info sheet shows a document's description and counts, and writes what the
// user changed as one undo step.
class TestDocumentInfoSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<InfoLibrary> m_library;
    std::unique_ptr<LernixDocument> m_document;

    // Builds library, document and window anew for a test. A failed read is only warned about, and
    // the result is null if the document has no main window controller of this type, so callers
    // check it before use.
    GMMainWindowController *openWindow()
    {
        m_library = std::make_unique<InfoLibrary>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // The factory has to be registered before makeWindowControllers(), which relies on it to
        // make the main window controller; cleanup() takes it out again.
        GMMainWindowController::registerWindowControllerFactory();
        // Starts the tests with an empty undo stack, whatever opening the document may have put
        // there.
        m_library->undoManager.removeAllActions();
        m_document->makeWindowControllers();
        auto *controller = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (controller)
            controller->showWindow();
        return controller;
    }

    // Looks in the library's own context, where the voice tests both store and read back the
    // identifiers. Callers use the result unchecked, so they ask only for English and German,
    // which InfoLibrary adds.
    GMLanguage *libraryLanguage(const QString &name) const
    {
        return GMLanguage::findLanguageWithName(name, m_library->stack.ctx());
    }

private slots:
    // The machine's voices as the test gives them: no speech engine is asked.
    void initTestCase()
    {
        // Two English voices and one German one: enough for a test to choose an English voice
        // other than the stored one, and to give each side a voice of its own.
        GMSetAvailableVoices(QList<GMVoice>{
            {QStringLiteral("alex"), QStringLiteral("Alex"), QLocale(QStringLiteral("en_US")), GMVoice::Male},
            {QStringLiteral("samantha"), QStringLiteral("Samantha"), QLocale(QStringLiteral("en_US")),
             GMVoice::Female},
            {QStringLiteral("anna"), QStringLiteral("Anna"), QLocale(QStringLiteral("de_DE")),
             GMVoice::Female},
        });
    }

    void cleanupTestCase() { GMSetAvailableVoices(std::nullopt); }

    void cleanup()
    {
        // The document goes first because its data lives in the library's context.
        m_document.reset();
        m_library.reset();
        LernixDocument::setWindowControllerFactory({});
    }

    void showsTheDocumentAndItsCounts()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        controller->openFileInfo();
        GMDocumentMetadataWindowController *sheet = controller->documentMetadataWindowController();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // The sheet has to hang on the document's own window.
        QCOMPARE(sheet->parentWidget(), controller->window());
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Holiday Words"));
        QCOMPARE(sheet->authorField()->text(), QStringLiteral("Ann"));
        QCOMPARE(sheet->sourceLanguageCombo()->currentText(), QStringLiteral("English"));
        QCOMPARE(sheet->targetLanguageCombo()->currentText(), QStringLiteral("German"));
        QCOMPARE(sheet->commentsField()->toPlainText(), QStringLiteral("For the trip."));
        // The words as they are now, not as last counted when the document closed.
        const QString statistics =
            QTextDocumentFragment::fromHtml(sheet->statisticsLabel()->text()).toPlainText();
        // The label holds rich text, so its markup is stripped before the comparison. The 12 words
        // are those InfoLibrary asked DocumentTree for.
        QCOMPARE(statistics, QStringLiteral("12 words – 3 images – 2 audio"));
        QVERIFY(GMSaveScreenshotsAtScales(sheet, QStringLiteral("document-info")));
        sheet->reject();
    }

    void editsUndoInOneStep_data()
    {
        QTest::addColumn<QStringList>("typed"); // title, author, source, target, comments
        // Changes one field and types the others as they already are; those must come through
        // untouched.
        QTest::newRow("title alone") << QStringList{"Travel Words", "Ann", "English", "German",
                                                    "For the trip."};
        // German moves from target to source and Klingon is not in the store yet, so this row also
        // makes the sheet add a language. The comment has a line break to show that it survives.
        QTest::newRow("every field, a new language")
            << QStringList{"Reisewörter", "Ben", "German", "Klingon", "Zwei Wochen.\nIn Rom."};
        // Pressing Done with the same values must leave no undo step behind.
        QTest::newRow("nothing changed")
            << QStringList{"Holiday Words", "Ann", "English", "German", "For the trip."};
    }

    void editsUndoInOneStep()
    {
        QFETCH(QStringList, typed);
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        GMData *data = m_document->gmData();
        // Taken before the sheet opens; it decides below whether an undo step is expected and what
        // undo has to bring back.
        const QStringList before = described(data);
        controller->openFileInfo();
        GMDocumentMetadataWindowController *sheet = controller->documentMetadataWindowController();
        QVERIFY(sheet);
        sheet->titleField()->setText(typed.at(0));
        sheet->authorField()->setText(typed.at(1));
        // Typed as text rather than picked from the list, since a row may name a language the list
        // does not have.
        sheet->sourceLanguageCombo()->setEditText(typed.at(2));
        sheet->targetLanguageCombo()->setEditText(typed.at(3));
        sheet->commentsField()->setPlainText(typed.at(4));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(described(data), typed);
        QCOMPARE(controller->window()->windowTitle(), typed.at(0));
        QCOMPARE(controller->targetLanguagePopup()->currentText(), typed.at(3));
        // A language typed anew is one of the store's afterwards.
        QVERIFY(GMLanguage::findLanguageWithName(typed.at(3), data->managedObjectContext()));
        GMUndoManager *undo = &m_library->undoManager;
        // An undo step may exist only if something differs: true for the first two rows, false for
        // "nothing changed", which ends here.
        QCOMPARE(undo->canUndo(), typed != before);
        if (typed == before)
            return;
        controller->undo();
        QCOMPARE(described(data), before);
        // One undo brought back all five values and left nothing more to undo, so the sheet wrote
        // them as a single step.
        QVERIFY(!undo->canUndo());
        // The title bar may follow the model a little later, so this check waits where the one on
        // the data does not.
        QTRY_COMPARE(controller->window()->windowTitle(), before.at(0));
        controller->redo();
        QCOMPARE(described(data), typed);
    }

    // Only a language that no document of the store names any more goes; Undo brings it back.
    void languagesLeftBehind_data()
    {
        // Empty means that the store holds no second document.
        QTest::addColumn<QString>("otherDocumentSource");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("languages");
        // English gives way to French and no other document names it, so it goes: English and
        // German become French and German.
        QTest::newRow("the source left behind goes") << QString() << "French"
                                                     << "German" << QStringList{"French", "German"};
        QTest::newRow("the target left behind goes") << QString() << "English"
                                                     << "Klingon" << QStringList{"English", "Klingon"};
        // The same change as in the first row, but a second document still names English, so all
        // three languages stay.
        QTest::newRow("one another document names stays")
            << "English"
            << "French"
            << "German" << QStringList{"English", "French", "German"};
        QTest::newRow("swapped, both still named") << QString() << "German"
                                                   << "English" << QStringList{"English", "German"};
    }

    void languagesLeftBehind()
    {
        QFETCH(QString, otherDocumentSource);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, languages);
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        GMManagedObjectContext *context = m_document->managedObjectContext();
        // The second document is saved and its undo steps are dropped before the sheet opens, so
        // that the one undo() below takes back the sheet's change and not this setup.
        if (!otherDocumentSource.isEmpty()) {
            DocumentTree other(context, 1);
            other.document->setSourceLanguage(otherDocumentSource);
            other.document->setTargetLanguage(QStringLiteral("German"));
            QVERIFY(context->save());
            m_library->undoManager.removeAllActions();
        }
        // Reads the languages afresh at each call, in the order languagesInContext() gives them.
        // QCOMPARE minds that order, and the expected lists are alphabetical.
        const auto names = [context] {
            QStringList found;
            for (GMLanguage *language : GMLanguage::languagesInContext(context))
                found.append(language->name());
            return found;
        };
        const QStringList before = names();
        controller->openFileInfo();
        GMDocumentMetadataWindowController *sheet = controller->documentMetadataWindowController();
        QVERIFY(sheet);
        sheet->sourceLanguageCombo()->setEditText(source);
        sheet->targetLanguageCombo()->setEditText(target);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(names(), languages);
        // Stored so, too.
        QVERIFY(context->save());
        QCOMPARE(names(), languages);
        // The undo comes after a save, so a removed language has to return even though the store
        // was already written without it.
        controller->undo();
        QCOMPARE(names(), before);
        QCOMPARE(m_document->gmData()->sourceLanguage(), QStringLiteral("English"));
    }

    // Each pop-up shows its language's voice; only a voice the user chose is written, on the
    // language the library speaks with, as part of the sheet's one undo step.
    void voicesOfTheLanguages_data()
    {
        QTest::addColumn<QStringList>("stored");  // English, German
        QTest::addColumn<QStringList>("shown");   // source, target pop-up
        QTest::addColumn<QStringList>("chosen");  // item titles; empty: left alone
        QTest::addColumn<QStringList>("written"); // English, German afterwards
        // The stored "--" shows as "Default Voice" and an empty identifier as "No Voice". The four
        // spaces before a voice's name are part of the item's title, so the rows have to spell
        // them out.
        QTest::newRow("shown, left alone")
            << QStringList{"alex", "--"} << QStringList{"    Alex", "Default Voice"} << QStringList{"", ""}
            << QStringList{"alex", "--"};
        QTest::newRow("chosen") << QStringList{"", ""} << QStringList{"No Voice", "No Voice"}
                                << QStringList{"    Samantha", "    Anna"} << QStringList{"samantha", "anna"};
        // The two ways to have no voice of one's own are stored differently: "No Voice" writes an
        // empty identifier, "Default Voice" writes "--".
        QTest::newRow("taken away") << QStringList{"alex", "anna"} << QStringList{"    Alex", "    Anna"}
                                    << QStringList{"No Voice", "Default Voice"} << QStringList{"", "--"};
        // Another machine's voice has no item: the menu's first shows, and it is not overwritten.
        QTest::newRow("another machine's, left alone")
            << QStringList{"com.apple.voice.Alex", "anna"} << QStringList{"No Voice", "    Anna"}
            << QStringList{"", ""} << QStringList{"com.apple.voice.Alex", "anna"};
    }

    void voicesOfTheLanguages()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, written);
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        libraryLanguage(QStringLiteral("English"))->setVoiceIdentifier(stored.at(0));
        libraryLanguage(QStringLiteral("German"))->setVoiceIdentifier(stored.at(1));
        // Storing the starting voices must not count as an undo step, or canUndo() below would be
        // true even for the rows left alone.
        m_library->undoManager.removeAllActions();
        controller->openFileInfo();
        GMDocumentMetadataWindowController *sheet = controller->documentMetadataWindowController();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(
            QStringList({sheet->sourceVoicePopup()->currentText(), sheet->targetVoicePopup()->currentText()}),
            shown);
        QComboBox *popUps[] = {sheet->sourceVoicePopup(), sheet->targetVoicePopup()};
        // Side 0 is the source, English, and side 1 the target, German, matching the order of the
        // lists. An empty title leaves the pop-up untouched, which is how a row tests that merely
        // showing a voice writes nothing.
        for (int side = 0; side < 2; ++side)
            if (!chosen.at(side).isEmpty())
                popUps[side]->setCurrentIndex(popUps[side]->findText(chosen.at(side)));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(QStringList({libraryLanguage(QStringLiteral("English"))->voiceIdentifier(),
                              libraryLanguage(QStringLiteral("German"))->voiceIdentifier()}),
                 written);
        // Only the rows "chosen" and "taken away" differ from what was stored; the other two must
        // leave the undo stack empty and end here.
        QCOMPARE(m_library->undoManager.canUndo(), written != stored);
        if (written == stored)
            return;
        // Both voices changed in these rows, and one undo has to restore the pair.
        controller->undo();
        QCOMPARE(QStringList({libraryLanguage(QStringLiteral("English"))->voiceIdentifier(),
                              libraryLanguage(QStringLiteral("German"))->voiceIdentifier()}),
                 stored);
    }

    // Cancel keeps the document as it was, and the next showing starts from the document again.
    void cancelWritesNothing()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        GMData *data = m_document->gmData();
        const QStringList before = described(data);
        controller->openFileInfo();
        GMDocumentMetadataWindowController *sheet = controller->documentMetadataWindowController();
        sheet->titleField()->setText(QStringLiteral("Thrown Away"));
        sheet->reject();
        QCOMPARE(described(data), before);
        QVERIFY(!m_library->undoManager.canUndo());
        // The pointer from the first showing is used again, so the controller has to show the same
        // sheet a second time and fill it anew; otherwise the field would still read "Thrown
        // Away".
        controller->openFileInfo();
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("Holiday Words"));
        sheet->reject();
    }
};

// The moc output is included after this line because the Q_OBJECT class is declared in a .cpp file
// and not in a header.
GM_TEST_MAIN(TestDocumentInfoSheet)
#include "TestDocumentInfoSheet.moc"
