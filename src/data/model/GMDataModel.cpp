/*
 * Describes the vocabulary store's schema in code: the entities with their attributes,
 * relationships, delete rules and the factories that create their objects. makeModel() registers
 * the value transformer that a preset attribute refers to, lets build() fill an empty model and
 * then has the model finish itself, ending the program if that fails. Entities refer to each other
 * by name, so a destination or inverse must be spelled the same on both sides. Deletion cascades
 * from owner to owned, for example from a document through chapters and pages to words and their
 * media. sharedModel() builds one model on first use and hands out that same one afterwards.
 */
#include "model/GMDataModel.h"

#include "archive/LernixNSIndexValueTransformer.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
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
#include "store/GMManagedObjectModel.h"

namespace {

using Type = GMAttributeType;

// Used both to register the transformer and to refer to it from the labelsToTest attribute; the
// two uses must agree.
const QString kModelIndexTransformerName = QStringLiteral("NSIndexTransformer");

// For entities that have no parent. Chapter, Page and the media files are added directly through
// the model instead, because they inherit syncGlobalID from Source or File and should not declare
// it again.
template <typename T>
GMEntityDescription &addEntity(GMManagedObjectModel &model, const char *className, const QString &parent = {})
{
    auto &entity = model.addEntity(T::classEntityName(), QString::fromLatin1(className), parent);
    entity.setObjectFactory([] { return new T; });
    entity.addAttribute(QStringLiteral("syncGlobalID"), Type::String);
    return entity;
}

// The names given here are the keys for value() and setValue(), such as "indexInFile" when words
// are renumbered, so renaming one means changing those callers too.
void attributes(GMEntityDescription &entity, Type type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        entity.addAttribute(QString::fromLatin1(name), type);
}

// Without an inverse, the other side is not kept in step. The default rule clears the reference
// when an object is deleted and leaves the other object alone. The description is returned so that
// a caller can set more on it.
GMRelationshipDescription &toOne(GMEntityDescription &entity, const char *name, const char *destination,
                                 const char *inverse = nullptr, GMDeleteRule rule = GMDeleteRule::Nullify)
{
    return entity.addRelationship(QString::fromLatin1(name), QString::fromLatin1(destination), false,
                                  inverse ? QString::fromLatin1(inverse) : QString(), rule);
}

// The to-many form of toOne(); the two differ in the flag passed to the entity and in returning
// nothing.
void toMany(GMEntityDescription &entity, const char *name, const char *destination,
            const char *inverse = nullptr, GMDeleteRule rule = GMDeleteRule::Nullify)
{
    entity.addRelationship(QString::fromLatin1(name), QString::fromLatin1(destination), true,
                           inverse ? QString::fromLatin1(inverse) : QString(), rule);
}

// Integers that count things (rating, label, mark) fit 16 bits in older stores; the running
// numbers and counts of large documents do not.
void build(GMManagedObjectModel &model)
{
    // Set only on the side of the owner. The way back keeps the default rule, so deleting a word
    // does not delete its page.
    constexpr auto cascade = GMDeleteRule::Cascade;

    auto &document = addEntity<GMData>(model, "GMData");
    attributes(document, Type::String,
               {"title", "author", "comments", "url", "fileName", "sourceLanguage", "targetLanguage",
                "sourceLanguageCode", "targetLanguageCode", "languages", "shareServerURL"});
    attributes(document, Type::Date, {"date"});
    attributes(document, Type::Integer16, {"rating"});
    // Stored totals, which reindexWordsInFile() brings up to date, so the statistics need no
    // counting.
    attributes(document, Type::Integer32, {"words", "images", "audio", "movies"});
    // Deleting a document takes its whole outline along: the root chapter cascades to its
    // children, pages to their words, and words to their files.
    toOne(document, "rootChapter", "Chapter", nullptr, cascade);
    toMany(document, "presets", "Preset", "document", cascade);
    // Has no inverse, so deleting the preset does not clear it; removePreset() does that by hand.
    // It does not cascade either, because the presets relationship already owns the preset.
    toOne(document, "selectedPreset", "Preset");
    toOne(document, "settings", "Settings", "document", cascade);
    toMany(document, "histories", "History", "document", cascade);
    toMany(document, "magicPages", "MagicPage", "document", cascade);

    // The common parent of chapters and pages. It is abstract, so the stored objects are of those
    // two kinds, and a fetch on this entity returns both.
    auto &source = addEntity<GMSource>(model, "GMSource");
    source.setAbstract(true);
    attributes(source, Type::Integer32, {"number", "hierarchyLevel"});
    attributes(source, Type::String, {"title", "hierarchyPath"});
    // A parent is always a chapter, so a page cannot contain other nodes.
    toOne(source, "parent", "Chapter", "children");
    // Each node refers to its document directly, which lets a predicate such as "document == %@"
    // select pages without climbing through the chapters.
    toOne(source, "document", "Document");

    auto &chapter =
        model.addEntity(GMChapter::classEntityName(), QStringLiteral("GMChapter"), QStringLiteral("Source"));
    chapter.setObjectFactory([] { return new GMChapter; });
    attributes(chapter, Type::Boolean, {"opened"});
    // The destination is the abstract parent entity, so one chapter can hold chapters and pages
    // side by side.
    toMany(chapter, "children", "Source", "parent", cascade);

    auto &page =
        model.addEntity(GMPage::classEntityName(), QStringLiteral("GMPage"), QStringLiteral("Source"));
    page.setObjectFactory([] { return new GMPage; });
    attributes(page, Type::Boolean, {"selected"});
    toMany(page, "words", "Word", "page", cascade);

    auto &word = addEntity<GMWord>(model, "GMWord");
    attributes(word, Type::String, {"sourceWord", "targetWord", "comment", "declension"});
    // number is what the words are sorted by, while indexInFile is the position that results from
    // that sort across the whole document.
    attributes(word, Type::Integer32, {"number", "indexInFile", "right", "wrong"});
    attributes(word, Type::Integer16, {"mark", "label"});
    attributes(word, Type::Float, {"persistentDifficulty"});
    attributes(word, Type::Boolean, {"isDouble"});
    attributes(word, Type::Date, {"lastAnswered"});
    attributes(word, Type::Double, {"lexicalCategory", "irregularVerb"});
    toOne(word, "page", "Page", "words");
    toOne(word, "imageFile", "ImageFile", "word", cascade).setMostlyEmpty(true);
    toOne(word, "movieFile", "MovieFile", "word", cascade).setMostlyEmpty(true);
    // The two audio slots need an inverse each, because both lead to the same entity: the file's
    // sourceWord or targetWord tells which side of the word it belongs to.
    toOne(word, "sourceAudioFile", "AudioFile", "sourceWord", cascade).setMostlyEmpty(true);
    toOne(word, "targetAudioFile", "AudioFile", "targetWord", cascade).setMostlyEmpty(true);

    // Holds what the media kinds have in common; audio, image and movie files add their own
    // measures and the way back to the word.
    auto &file = addEntity<GMFile>(model, "GMFile");
    file.setAbstract(true);
    attributes(file, Type::Binary, {"data"});
    attributes(file, Type::String, {"ghostData", "mimeType"});
    attributes(file, Type::Integer64, {"size"});

    auto &audio = model.addEntity(GMAudioFile::classEntityName(), QStringLiteral("GMAudioFile"),
                                  QStringLiteral("File"));
    audio.setObjectFactory([] { return new GMAudioFile; });
    attributes(audio, Type::Double, {"length"});
    toOne(audio, "sourceWord", "Word", "sourceAudioFile");
    toOne(audio, "targetWord", "Word", "targetAudioFile");

    auto &image = model.addEntity(GMImageFile::classEntityName(), QStringLiteral("GMImageFile"),
                                  QStringLiteral("File"));
    image.setObjectFactory([] { return new GMImageFile; });
    attributes(image, Type::Integer32, {"width", "height"});
    toOne(image, "word", "Word", "imageFile");

    auto &movie = model.addEntity(GMMovieFile::classEntityName(), QStringLiteral("GMMovieFile"),
                                  QStringLiteral("File"));
    movie.setObjectFactory([] { return new GMMovieFile; });
    attributes(movie, Type::Double, {"length"});
    toOne(movie, "word", "Word", "movieFile");

    auto &history = addEntity<GMHistory>(model, "GMHistory");
    attributes(history, Type::Date, {"date", "endDate"});
    attributes(history, Type::Integer16, {"mode", "trainingType"});
    attributes(history, Type::String, {"trainingParameter"});
    // Four fixed counters kept on the run itself, beside the repetitions relationship below, which
    // can hold any number of buckets.
    attributes(history, Type::Integer32, {"repetition0", "repetition1", "repetition2", "repetition3"});
    toOne(history, "document", "Document", "histories");
    // The repetition buckets belong to their run, so a deleted document leaves none behind.
    toMany(history, "repetitions", "HistoryRepetition", "history", cascade);

    auto &repetition = addEntity<GMHistoryRepetition>(model, "GMHistoryRepetition");
    attributes(repetition, Type::Integer32, {"repetitionCount"});
    toOne(repetition, "history", "History", "repetitions");
    // A bucket only refers to its words: there is no inverse and no cascade, so deleting a history
    // leaves the words in place.
    toMany(repetition, "words", "Word");

    // Not connected to any document by a relationship; documents keep their languages as text, by
    // name and code. Its synonyms are owned and go with it.
    auto &language = addEntity<GMLanguage>(model, "GMLanguage");
    attributes(language, Type::String,
               {"name", "languageCode", "facultativeDeterminents", "voiceIdentifier"});
    attributes(language, Type::Boolean,
               {"caseSensitive", "accentSensitive", "punctuationSensitive", "spaceSensitive", "favourite"});
    toMany(language, "synonyms", "Synonym", "language", cascade);

    auto &synonym = addEntity<GMSynonym>(model, "GMSynonym");
    attributes(synonym, Type::String, {"name", "languageCode"});
    toOne(synonym, "language", "Language", "synonyms");

    // Has no relationship to words or pages; it keeps its predicate as text.
    auto &magicPage = addEntity<GMMagicPage>(model, "GMMagicPage");
    attributes(magicPage, Type::Integer32, {"number"});
    attributes(magicPage, Type::String, {"title", "presetsJSON", "predicateFormat"});
    toOne(magicPage, "document", "Document", "magicPages");

    auto &preset = addEntity<GMPreset>(model, "GMPreset");
    attributes(preset, Type::String,
               {"presetName", "documentID", "voiceIdentifier", "voiceIdentifierTarget", "selectedVoice",
                "selectedVoiceTarget"});
    attributes(preset, Type::Integer32,
               {"number", "trainingType", "testKind", "testDirection", "testMCQNumber", "numberOfRetries",
                "timer", "timerDuration", "testOldNumber", "testOldUnit", "testOldWhat", "testLimitNumber",
                "testLimitWhat", "displayLabels", "mediaHideQuestion", "lateComments"});
    attributes(preset, Type::Float, {"testDirectionProbability", "testDifficulty"});
    attributes(preset, Type::Boolean,
               {"imageMCQ", "delayedMCQ", "testWordsToReview", "testMarked", "testOldWords", "testLimit",
                "showBacktranslation", "colorWindowWithLabel", "displayLabelText", "autoPlayMedia",
                "initialSlideshow", "dontShuffleWords", "multChoiceVerifyWithFirstTap",
                "useSpeechSynthesizer", "useSpeechSynthesizerTarget"});
    // The value is not a plain type, so it is stored through the transformer named here, which
    // makeModel() has to register first.
    preset.addAttribute(QStringLiteral("labelsToTest"), Type::Transformable)
        .setValueTransformerName(kModelIndexTransformerName);
    toOne(preset, "document", "Document", "presets");

    // One container per document, whose values are rows of name, type and persisted text. A new
    // setting is therefore another row and needs no change to the model.
    auto &settings = addEntity<GMSettings>(model, "GMSettings");
    toMany(settings, "values", "Setting", "settings", cascade);
    toOne(settings, "document", "Document", "settings");

    auto &setting = addEntity<GMSetting>(model, "GMSetting");
    attributes(setting, Type::String, {"name", "type", "persistedValue"});
    toOne(setting, "settings", "Settings", "values");
}

} // namespace

std::unique_ptr<GMManagedObjectModel> GMDataModel::makeModel()
{
    // Registered only when the name is still free, so another call to makeModel() keeps the
    // transformer that is already in use.
    if (!GMValueTransformer::valueTransformerForName(kModelIndexTransformerName))
        GMValueTransformer::setValueTransformer(std::make_shared<LernixNSIndexValueTransformer>(),
                                                kModelIndexTransformerName);
    auto model = std::make_unique<GMManagedObjectModel>();
    build(*model);
    model->setVersionIdentifiers({QStringLiteral("Glossmere 1")});
    QString problem;
    // A model that can't be finished is a mistake in the descriptions above, not something a user
    // could repair, so the program stops with the reported problem instead of returning it.
    if (!model->finish(&problem))
        qFatal("vocabulary model: %s", qPrintable(problem));
    return model;
}

const GMManagedObjectModel *GMDataModel::sharedModel()
{
    // Built once, even when several threads make the first call together, and kept until the
    // program ends. Callers get a pointer they must not delete, whereas makeModel() hands over a
    // new model of their own each time.
    static const std::unique_ptr<GMManagedObjectModel> model = makeModel();
    return model.get();
}
