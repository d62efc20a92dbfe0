#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class GMChapter;
class GMManagedObjectContext;
class GMSource;
class GMWord;
class KZManagedObject;
class QMimeData;

// The sidebar's rules that need no outline: default titles, the pasteboard types of chapters,
// pages and training modes, and the order of children after a drop.

inline const QString kLernixSourcesType = QStringLiteral("LernixSourcesType");
inline const QString kLernixPresetsType = QStringLiteral("LernixPresetsType");
inline const QString kLernixWordsType = QStringLiteral("LernixWordsType");
inline const QString kLernixSourcesKey = QStringLiteral("Sources");

// The types that only the same document of the same running program matches: the number is
// the document object's address as a signed decimal.
QString selfSourcesType(const void *document);
QString selfWordsType(const void *document);

// The title of a page added after the model page: its trailing number plus one, or " 2" when
// it has none, then counting on while a page of the tree already has the candidate.
QString titleForNewPageAfter(const QString &modelTitle, const std::function<bool(const QString &)> &isTaken);

// The target's children after dropping the sources at the child index (-1: on the target),
// in the order they are to be numbered; sources of other parents join the target's children.
QList<GMSource *> childrenAfterDrop(GMChapter *target, const QList<GMSource *> &sources, int childIndex);

// "LernixSourcesType": a keyed archive of {"Sources": the object URIs of the chapters and pages}.
void setSourcesInMimeData(const QList<GMSource *> &sources, QMimeData *data);
QStringList sourceURIsFromMimeData(const QMimeData *data);
// An archived array of strings (the "Self" types): empty when the data is no such array.
QByteArray archivedStrings(const QStringList &strings);
QStringList unarchivedStrings(const QByteArray &data);

// The object of an object URI in the first of the contexts that has it.
KZManagedObject *objectForURI(const QString &uri, const QList<GMManagedObjectContext *> &contexts);

// Copies chapters and pages with everything below them (subchapters, pages, words and the
// words' media) into the context. The copies are new objects of their own: each gets a new
// synchronisation identity, so that the original and the copy never pass for one another.
QList<GMSource *> copiesOfSources(const QList<GMSource *> &sources, GMManagedObjectContext *context);
// Copies of words with their media and tags and no page, new objects of their own in the same way.
QList<GMWord *> copiesOfWords(const QList<GMWord *> &words, GMManagedObjectContext *context);
