#pragma once

#include "text/AnswerTextFunctions.h"

#include <QString>

class GMData;

inline const QString kLXPrefsUseCommentsSeparator = QStringLiteral("LXPrefsUseCommentsSeparator");
inline const QString kLXPrefCommentsSeparator = QStringLiteral("LXPrefCommentsSeparator");
inline const QString kFullBackTranslation = QStringLiteral("fullBackTranslation");

// The document settings answer comparison reads, copied once. Document settings are managed
// objects that cache on read, so a comparator used on a worker thread must not reach them;
// it holds this copy instead. Without a document both separators are off.
struct LernixTesterSettings
{
    bool useSynonymSeparator = false;
    QString synonymSeparator = kGMDefaultSynonymSeparator;
    bool useCommentsSeparator = false;
    QString commentsSeparator;
    bool fullBackTranslation = false;

    // Main thread only (the document's context). Reading writes nothing into the document.
    static LernixTesterSettings fromDocument(GMData *document);

    // As the document settings answer them, so that the synonym split takes this copy.
    bool boolForKey(const QString &key) const;
    QString stringForKey(const QString &key, const QString &defaultValue = QString()) const;

    bool operator==(const LernixTesterSettings &other) const = default;
};
