/*
 * Gives store tests an object model and a stack to use it with. StoreTestModel::make builds the
 * schema in code for a requested version, so a test can write a file with one version and open it
 * with another. SQLiteStack joins a coordinator, an SQLite store at a path and a context; insert
 * creates objects in such a context, and request builds fetches for reading them back. The model
 * comes first, since the stack is constructed from it, and the caller keeps ownership of it.
 */
#pragma once

#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A small copy of the vocabulary model's shape: a document owning a root chapter (to-one
// without inverse), a tree of sources, pages owning words, words owning media of three
// sub-entities, a to-many without inverse, and one entity with every attribute kind.
struct StoreTestModel
{
    // Version 2 adds an attribute to Word and an entity; version 3 stores Word.number as text.
    static std::unique_ptr<GMManagedObjectModel> make(int version = 1)
    {
        // Version 3 includes the additions of version 2. Word.number is compared with exactly 3,
        // so a version 4 would have the extras but an integer number.
        const bool withExtra = version >= 2;
        auto model = std::make_unique<GMManagedObjectModel>();
        // Relationships name their target as text, so Document can point at Chapter before that
        // entity is added; finish is called once they are all there. Each reference returned by
        // addEntity is used only until the next addEntity call.
        auto &document = model->addEntity(QStringLiteral("Document"), QStringLiteral("GMData"));
        document.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        document.addAttribute(QStringLiteral("title"), GMAttributeType::String);
        document.addAttribute(QStringLiteral("words"), GMAttributeType::Integer32).setDefaultValue(0);
        // The empty argument means no inverse, so Chapter has nothing that answers to rootChapter.
        document.addRelationship(QStringLiteral("rootChapter"), QStringLiteral("Chapter"), false, {},
                                 GMDeleteRule::Cascade);
        // The two ends of a pair name each other, here presets and document, so renaming one means
        // changing the other. The owner's end cascades and the owned end nullifies.
        document.addRelationship(QStringLiteral("presets"), QStringLiteral("Preset"), true,
                                 QStringLiteral("document"), GMDeleteRule::Cascade);

        auto &preset = model->addEntity(QStringLiteral("Preset"), QStringLiteral("GMPreset"));
        preset.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        preset.addAttribute(QStringLiteral("presetName"), GMAttributeType::String);
        preset.addRelationship(QStringLiteral("document"), QStringLiteral("Document"), false,
                               QStringLiteral("presets"), GMDeleteRule::Nullify);

        // Abstract, so the objects in the tree are Chapters or Pages, which inherit these
        // attributes and the parent and document links.
        auto &source = model->addEntity(QStringLiteral("Source"), QStringLiteral("GMSource"));
        source.setAbstract(true);
        source.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        source.addAttribute(QStringLiteral("number"), GMAttributeType::Integer32);
        source.addAttribute(QStringLiteral("title"), GMAttributeType::String);
        source.addRelationship(QStringLiteral("parent"), QStringLiteral("Chapter"), false,
                               QStringLiteral("children"), GMDeleteRule::Nullify);
        source.addRelationship(QStringLiteral("document"), QStringLiteral("Document"), false, {},
                               GMDeleteRule::Nullify);
        auto &chapter = model->addEntity(QStringLiteral("Chapter"), QStringLiteral("GMChapter"),
                                         QStringLiteral("Source"));
        chapter.addAttribute(QStringLiteral("opened"), GMAttributeType::Boolean);
        // The target is the abstract Source, so one to-many can hold both pages and further
        // chapters.
        chapter.addRelationship(QStringLiteral("children"), QStringLiteral("Source"), true,
                                QStringLiteral("parent"), GMDeleteRule::Cascade);
        auto &page =
            model->addEntity(QStringLiteral("Page"), QStringLiteral("GMPage"), QStringLiteral("Source"));
        page.addAttribute(QStringLiteral("selected"), GMAttributeType::Boolean);
        page.addRelationship(QStringLiteral("words"), QStringLiteral("Word"), true, QStringLiteral("page"),
                             GMDeleteRule::Cascade);

        auto &word = model->addEntity(QStringLiteral("Word"), QStringLiteral("GMWord"));
        word.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        word.addAttribute(QStringLiteral("sourceWord"), GMAttributeType::String);
        word.addAttribute(QStringLiteral("targetWord"), GMAttributeType::String);
        // The name stays the same in version 3 and only the type changes, which gives a difference
        // between versions that is not an added or removed attribute.
        word.addAttribute(QStringLiteral("number"),
                          version == 3 ? GMAttributeType::String : GMAttributeType::Integer32);
        word.addAttribute(QStringLiteral("right"), GMAttributeType::Integer16);
        word.addAttribute(QStringLiteral("label"), GMAttributeType::Integer16);
        word.addAttribute(QStringLiteral("mark"), GMAttributeType::Integer16);
        word.addAttribute(QStringLiteral("persistentDifficulty"), GMAttributeType::Float);
        word.addAttribute(QStringLiteral("isDouble"), GMAttributeType::Boolean);
        word.addAttribute(QStringLiteral("lastAnswered"), GMAttributeType::Date);
        if (withExtra)
            word.addAttribute(QStringLiteral("declension"), GMAttributeType::String);
        word.addRelationship(QStringLiteral("page"), QStringLiteral("Page"), false, QStringLiteral("words"),
                             GMDeleteRule::Nullify);
        // Marked mostly empty while sourceAudioFile is not, so the model has an owned to-one of
        // either kind.
        word.addRelationship(QStringLiteral("imageFile"), QStringLiteral("ImageFile"), false,
                             QStringLiteral("word"), GMDeleteRule::Cascade)
            .setMostlyEmpty(true);
        // The inverse sourceWord is AudioFile's relationship. Word has a string attribute of the
        // same name, but in a different entity, so the two do not clash.
        word.addRelationship(QStringLiteral("sourceAudioFile"), QStringLiteral("AudioFile"), false,
                             QStringLiteral("sourceWord"), GMDeleteRule::Cascade);

        auto &file = model->addEntity(QStringLiteral("File"), QStringLiteral("GMFile"));
        file.setAbstract(true);
        file.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        file.addAttribute(QStringLiteral("data"), GMAttributeType::Binary);
        file.addAttribute(QStringLiteral("ghostData"), GMAttributeType::String);
        file.addAttribute(QStringLiteral("size"), GMAttributeType::Integer64);
        auto &audio = model->addEntity(QStringLiteral("AudioFile"), QStringLiteral("GMAudioFile"),
                                       QStringLiteral("File"));
        audio.addAttribute(QStringLiteral("length"), GMAttributeType::Double);
        audio.addRelationship(QStringLiteral("sourceWord"), QStringLiteral("Word"), false,
                              QStringLiteral("sourceAudioFile"), GMDeleteRule::Nullify);
        auto &image = model->addEntity(QStringLiteral("ImageFile"), QStringLiteral("GMImageFile"),
                                       QStringLiteral("File"));
        image.addAttribute(QStringLiteral("width"), GMAttributeType::Integer32);
        image.addRelationship(QStringLiteral("word"), QStringLiteral("Word"), false,
                              QStringLiteral("imageFile"), GMDeleteRule::Nullify);
        // Declares length separately from its sibling AudioFile, so one attribute name occurs in
        // two sub-entities of File. It has no relationship to Word.
        auto &movie = model->addEntity(QStringLiteral("MovieFile"), QStringLiteral("GMMovieFile"),
                                       QStringLiteral("File"));
        movie.addAttribute(QStringLiteral("length"), GMAttributeType::Double);

        auto &repetition = model->addEntity(QStringLiteral("HistoryRepetition"));
        repetition.addAttribute(QStringLiteral("repetitionCount"), GMAttributeType::Integer32);
        // Neither an inverse nor a delete rule is passed, so the defaults of addRelationship
        // apply. Word has no link back, and one word can be in the sets of several repetitions.
        repetition.addRelationship(QStringLiteral("words"), QStringLiteral("Word"), true);

        auto &kinds = model->addEntity(QStringLiteral("Kinds"));
        kinds.addAttribute(QStringLiteral("i16"), GMAttributeType::Integer16);
        kinds.addAttribute(QStringLiteral("i32"), GMAttributeType::Integer32);
        kinds.addAttribute(QStringLiteral("i64"), GMAttributeType::Integer64);
        kinds.addAttribute(QStringLiteral("f"), GMAttributeType::Float);
        kinds.addAttribute(QStringLiteral("d"), GMAttributeType::Double);
        kinds.addAttribute(QStringLiteral("dec"), GMAttributeType::Decimal);
        kinds.addAttribute(QStringLiteral("s"), GMAttributeType::String);
        kinds.addAttribute(QStringLiteral("b"), GMAttributeType::Boolean);
        kinds.addAttribute(QStringLiteral("date"), GMAttributeType::Date);
        kinds.addAttribute(QStringLiteral("bytes"), GMAttributeType::Binary);
        // The transformer is only named here; make does not register it.
        kinds.addAttribute(QStringLiteral("transformed"), GMAttributeType::Transformable)
            .setValueTransformerName(QStringLiteral("TestListTransformer"));
        // Transient, so its value belongs to the object in memory and not to the stored data.
        kinds.addAttribute(QStringLiteral("scratch"), GMAttributeType::String).setTransient(true);

        if (withExtra) {
            auto &tag = model->addEntity(QStringLiteral("Tag"));
            tag.addAttribute(QStringLiteral("name"), GMAttributeType::String);
        }
        // The identifier ends in the version number, so models from make(1) and make(2) can be
        // told apart by it.
        model->setVersionIdentifiers({QStringLiteral("Glossmere %1").arg(version)});
        QString problem;
        // A mistake in the schema ends the whole test program with the reason, so callers get a
        // finished model and need no null check.
        if (!model->finish(&problem))
            qFatal("test model: %s", qPrintable(problem));
        return model;
    }
};

// A coordinator and main context on one SQLite file.
struct SQLiteStack
{
    // The order of these members matters: they are destroyed in reverse, so the context goes
    // before the coordinator whose raw pointer it was given.
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    // A plain pointer to what the coordinator returned; the stack does not delete it.
    GMPersistentStore *store = nullptr;

    SQLiteStack(const GMManagedObjectModel *model, const QString &path, GMError *error = nullptr)
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(model);
        // The result is not checked here, and the context is set up either way. A test that
        // expects opening to fail has to look at store or error itself.
        store = coordinator->addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {}, error);
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
    // The cast is unchecked and relies on the constructor having asked for GMSQLiteStoreType. A
    // null store stays null.
    GMSQLiteStore *sqlite() const { return static_cast<GMSQLiteStore *>(store); }
};

// Creates an object and sets the given attributes, without saving the context. QVariantMap
// iterates in key order, so number is set before title however the caller wrote them.
inline KZManagedObject *insert(GMManagedObjectContext *context, const char *entity,
                               const QVariantMap &values = {})
{
    KZManagedObject *object = context->insertNewObjectForEntityForName(QString::fromLatin1(entity));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object->setValue(it.value(), it.key());
    return object;
}

// With an empty predicate text none is set on the request, and arguments are ignored.
inline GMFetchRequest request(const char *entity, const QString &predicate = {},
                              const GMPredicate::Arguments &arguments = {})
{
    GMFetchRequest r{QString::fromLatin1(entity)};
    if (!predicate.isEmpty())
        r.setPredicate(GMPredicate::format(predicate, arguments));
    return r;
}
