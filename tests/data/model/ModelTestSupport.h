/*
 * Supplies test data for the vocabulary model: a store with its context, and a filled document to
 * put into it. A test creates a ModelStack, passes its ctx() to a DocumentTree and then works with
 * the objects through the tree's pointers. The tree only inserts objects and does not save, so a
 * test that wants them in the store saves the context itself. The content depends on nothing but
 * the two counts, so two trees built alike can be compared value by value. documentTreeEntities
 * names the kinds of object such a tree contains.
 */
#pragma once

#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMLanguage.h"
#include "model/GMMagicPage.h"
#include "model/GMPage.h"
#include "model/GMSetting.h"
#include "model/GMSettings.h"
#include "model/GMSynonym.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/history/GMHistoryRepetition.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include "store/GMManagedObjectModel.h"

#include <QTest>
#include <QTimeZone>
#include <memory>

// A coordinator and main context over the vocabulary model on one SQLite file (or in memory).
struct ModelStack
{
    // Declared before the context because members are destroyed in reverse order: the context
    // holds a plain pointer to the coordinator and has to go first.
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;

    // An empty path selects the in-memory store, which gets an empty URL; any other path is taken
    // as a local SQLite file.
    explicit ModelStack(const QString &path = {})
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(GMDataModel::sharedModel());
        GMError error;
        const bool inMemory = path.isEmpty();
        coordinator->addPersistentStore(inMemory ? GMInMemoryStoreType : GMSQLiteStoreType, {},
                                        inMemory ? QUrl() : QUrl::fromLocalFile(path), {}, &error);
        // A constructor has no result to hand back, so a store that cannot be added ends the whole
        // test program here.
        if (error.isValid())
            qFatal("store: %s", qPrintable(error.description()));
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
    GMManagedObjectContext *ctx() const { return context.get(); }
};

// A document with a root chapter, a sub-chapter and pages of words with media, a preset,
// settings with one setting, a history with a repetition bucket and a magic page.
struct DocumentTree
{
    // Plain pointers to objects inserted into the caller's context. The tree deletes nothing and
    // must not be used after that context is gone.
    GMData *document = nullptr;
    GMChapter *root = nullptr;
    QList<GMPage *> pages;
    QList<GMWord *> words;

    // Repeatable filler: byte i is seed * 31 + i * 7, cut to eight bits. Seed 5 starts with 155
    // and 162, and byte 15 is 260 - 256 = 4. A shorter block with the same seed is the beginning
    // of a longer one.
    static QByteArray bytes(int seed, int size)
    {
        // Leaving the memory unset is fine because the loop writes each byte.
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char((seed * 31 + i * 7) & 0xff);
        return data;
    }

    // wordsPerPage is a divisor and must not be zero. With 250 words and 100 per page there are
    // three pages of 100, 100 and 50 words; with no words there are no pages either.
    DocumentTree(GMManagedObjectContext *context, int wordCount, int wordsPerPage = 100)
    {
        document = GMData::insertNewObjectInContext(context);
        document->setTitle(QStringLiteral("Tree"));
        document->setDate(QDateTime(QDate(2014, 3, 9), QTime(17, 5), Qt::UTC));
        root = GMChapter::insertNewObjectInContext(context);
        root->setTitle(QStringLiteral("root"));
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
        GMChapter *chapter = GMChapter::insertNewObjectInContext(context);
        chapter->setTitle(QStringLiteral("chapter"));
        chapter->setNumber(1);
        chapter->setDocument(document);
        chapter->setParent(root);
        GMPage *page = nullptr;
        for (int i = 0; i < wordCount; ++i) {
            // pages.size() is read before the page is appended, so numbers start at 0. Pages 0, 2,
            // 4 are selected and lie in the root; pages 1, 3, 5 are unselected and lie in the
            // sub-chapter.
            if (i % wordsPerPage == 0) {
                page = GMPage::insertNewObjectInContext(context);
                page->setNumber(pages.size());
                page->setTitle(QStringLiteral("page %1").arg(pages.size()));
                page->setSelected(pages.size() % 2 == 0);
                page->setDocument(document);
                page->setParent(pages.size() % 2 ? chapter : root);
                pages.append(page);
            }
            GMWord *word = GMWord::insertNewObjectInContext(context);
            // Letters outside ASCII in both words make a lost text encoding visible when the words
            // are compared.
            word->setSourceWord(QStringLiteral("source %1 ÿ").arg(i));
            word->setTargetWord(QStringLiteral("ziel %1 слово").arg(i));
            // The number starts again at 0 on each page, while indexInFile runs on: word 105 has
            // number 5 and index 105.
            word->setNumber(i % wordsPerPage);
            word->setIndexInFile(i);
            word->setLabel(i % 10);
            word->setPersistentDifficulty(0.25 * (i % 4));
            // Words 0, 3, 6 and so on get a time, 08:00 plus i seconds; the others stay without
            // one, so both cases occur.
            if (i % 3 == 0)
                word->setLastAnswered(QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(i));
            word->setPage(page);
            // Media follow the divisors 5, 7 and 11. Word 0 gets all kinds, word 35 an image and
            // sounds, word 1 nothing.
            if (i % 5 == 0) {
                GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
                image->setData(bytes(i, 64));
                image->setWidth(8);
                image->setHeight(8);
                image->setMimeType(QStringLiteral("image/png"));
                word->setImageFile(image);
            }
            if (i % 7 == 0) {
                GMAudioFile *sound = GMAudioFile::insertNewObjectInContext(context);
                sound->setData(bytes(i, 32));
                sound->setSize(32);
                word->setSourceAudioFile(sound);
                GMAudioFile *target = GMAudioFile::insertNewObjectInContext(context);
                // The target sound gets only this text and no data, in contrast to the source
                // sound.
                target->setGhostData(QStringLiteral("sound-%1.m4a").arg(i));
                word->setTargetAudioFile(target);
            }
            if (i % 11 == 0) {
                GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(context);
                movie->setData(bytes(i, 16));
                word->setMovieFile(movie);
            }
            words.append(word);
        }
        GMPreset *preset = GMPreset::insertNewObjectInContext(context);
        preset->setPresetName(QStringLiteral("Standard"));
        // Holds single labels as well as the run 3 to 5.
        preset->setLabelsToTest(GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
        preset->setDocument(document);
        document->setSelectedPreset(preset);
        GMSettings *settings = GMSettings::insertNewObjectInContext(context);
        document->setSettings(settings);
        GMSetting *setting = GMSetting::insertNewObjectInContext(context);
        setting->setName(QStringLiteral("key"));
        setting->setType(QStringLiteral("NSString"));
        setting->setPersistedValue(QStringLiteral("value"));
        setting->setSettings(settings);
        GMHistory *history = GMHistory::insertNewObjectInContext(context);
        history->setDate(QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC));
        history->setRepetition0(3);
        history->setDocument(document);
        GMHistoryRepetition *bucket = GMHistoryRepetition::insertNewObjectInContext(context);
        bucket->setRepetitionCount(1);
        bucket->setHistory(history);
        // An empty tree has no first word, so its bucket stays without words.
        if (!words.isEmpty())
            bucket->setWords({words.first()});
        GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(context);
        magic->setTitle(QStringLiteral("magic"));
        magic->setPredicateFormat(QStringLiteral("label == 3"));
        magic->setDocument(document);
    }
};

// The names follow the order in which DocumentTree first inserts each kind. The list is built on
// the first call and shared afterwards.
inline const QStringList &documentTreeEntities()
{
    static const QStringList names = {
        QStringLiteral("Document"),  QStringLiteral("Chapter"),   QStringLiteral("Page"),
        QStringLiteral("Word"),      QStringLiteral("ImageFile"), QStringLiteral("AudioFile"),
        QStringLiteral("MovieFile"), QStringLiteral("Preset"),    QStringLiteral("Settings"),
        QStringLiteral("Setting"),   QStringLiteral("History"),   QStringLiteral("HistoryRepetition"),
        QStringLiteral("MagicPage")};
    return names;
}
