/*
 * Writes an SQLite store into a temporary folder on the first call of library() and serves its
 * path for the rest of the process. OpenLibrary calls library() itself, then opens that file
 * through a coordinator and context of its own, so it starts with none of the objects left over
 * from the writing. All instances share the one file, so a change saved through one would be seen
 * by those opened later.
 */
#pragma once

// One library of 200,000 words in 2,000 selected pages of one document, written once per
// benchmark run, with counters, flags, labels and answer times spread over the words.

#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QTemporaryDir>

namespace VocabularyBench {

constexpr int kPages = 2000;
constexpr int kWordsPerPage = 100;
// Answer times spread from here on, 37 seconds apart.
inline const QDateTime kFirstAnswer(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

struct Library
{
    QTemporaryDir folder;
    QString path;

    Library()
    {
        path = folder.filePath(QStringLiteral("words.sqlite"));
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        GMSettings *settings = GMSettings::insertNewObjectInContext(&context);
        document->setSettings(settings);
        settings->setFloat(2.0f, QStringLiteral("LXPrefsRightRatio"));
        settings->setFloat(50.0f, QStringLiteral("reviewLearningFactor"));
        settings->setFloat(50.0f, QStringLiteral("reviewTrainingFactor"));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setDocument(document);
        document->setRootChapter(root);
        int index = 0;
        for (int p = 0; p < kPages; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(&context);
            page->setParent(root);
            page->setDocument(document);
            page->setSelected(true);
            // The index runs on across pages, from 0 to 199,999, so texts are unique in the whole
            // library and page p starts at p * 100.
            for (int w = 0; w < kWordsPerPage; ++w, ++index) {
                GMWord *word = GMWord::insertNewObjectInContext(&context);
                word->setSourceWord(QStringLiteral("source %1").arg(index));
                word->setTargetWord(QStringLiteral("target %1").arg(index));
                // The remainders mix the values in a repeatable way: word 42 gets right 0, wrong
                // 2, mark 1, label 2 and an answer at 08:25:54 on the first day. As 5 divides 10,
                // the label fixes the wrong count.
                word->setRight(index % 7);
                word->setWrong(index % 5);
                word->setMark(index % 3 == 0 ? 1 : 0);
                word->setLabel(index % 10);
                word->setLastAnswered(kFirstAnswer.addSecs(qint64(index) * 37));
                word->setPage(page);
            }
        }
        context.save();
    }
};

inline Library &library()
{
    static Library shared;
    return shared;
}

struct OpenLibrary
{
    // Declared before the context so that it is destroyed after it, as the context holds a pointer
    // to it.
    GMPersistentStoreCoordinator coordinator{GMDataModel::sharedModel()};
    GMManagedObjectContext context;
    OpenLibrary()
    {
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(library().path), {});
        context.setPersistentStoreCoordinator(&coordinator);
    }
    // Gives null when the fetch fails or finds no document.
    GMData *document()
    {
        const auto documents = GMData::allObjectsInContext(&context);
        return documents && !documents->isEmpty() ? documents->first() : nullptr;
    }
};

} // namespace VocabularyBench
