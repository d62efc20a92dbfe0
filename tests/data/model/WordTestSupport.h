/*
 * Builds a small tree of connected objects in one context, so that a test can ask for words that
 * already sit on a page below a document with settings.
 */
#pragma once

#include "ModelTestSupport.h"

// One document with settings, a root chapter, a chapter and a page, and words on that page.
struct WordFixture
{
    // The other members are plain pointers to objects made in this stack's context, so they are of
    // use only while the fixture lives.
    ModelStack stack;
    GMData *document = nullptr;
    GMSettings *settings = nullptr;
    GMChapter *root = nullptr;
    GMChapter *chapter = nullptr;
    GMPage *page = nullptr;

    WordFixture()
    {
        GMManagedObjectContext *context = stack.ctx();
        document = GMData::insertNewObjectInContext(context);
        settings = GMSettings::insertNewObjectInContext(context);
        document->setSettings(settings);
        root = GMChapter::insertNewObjectInContext(context);
        // Root and document are linked from both sides, while chapter and page only name their
        // parent.
        root->setDocument(document);
        document->setRootChapter(root);
        chapter = GMChapter::insertNewObjectInContext(context);
        chapter->setParent(root);
        page = GMPage::insertNewObjectInContext(context);
        page->setParent(chapter);
    }

    // A call such as setFactors(2.0f) changes the ratio and sets both review factors to 50, even
    // if they held other values before.
    void setFactors(float rightRatio, float learning = 50, float training = 50)
    {
        settings->setFloat(rightRatio, QStringLiteral("LXPrefsRightRatio"));
        settings->setFloat(learning, QStringLiteral("reviewLearningFactor"));
        settings->setFloat(training, QStringLiteral("reviewTrainingFactor"));
    }

    GMWord *word(const QString &source = QStringLiteral("Haus"),
                 const QString &target = QStringLiteral("house"))
    {
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        word->setSourceWord(source);
        word->setTargetWord(target);
        word->setPage(page);
        return word;
    }
};
