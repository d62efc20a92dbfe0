/*
 * Builds archives and packages of the older format by hand and turns an opened document into text
 * for comparison. A fixture starts with hand(), whose records archived() encodes; writePackage()
 * lays the bytes out as a folder, and PackageStack opens that folder through the atomic store.
 * documentDump() then walks the resulting objects and writes them as lines, with valueText() and
 * mediumText() giving the values a stable form. A fixture that cannot be built ends the program
 * with qFatal, so it is not mistaken for a failure of the code being tested.
 */
#pragma once

#include "archive/GMCoding.h"
#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "data/model/ModelTestSupport.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/lrnx/LernixRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <functional>

// A record written by hand: any class name and keys, so that fixtures can hold the older
// forms of the records exactly as those files have them.
class HandRecord : public GMCoding
{
public:
    // An empty chain stands for the default one of GMCoding.
    HandRecord(QString className, std::function<void(GMKeyedArchiver &)> body, QStringList chain = {})
        : m_className(std::move(className)), m_body(std::move(body)), m_chain(std::move(chain))
    {}
    QString archiveClassName() const override { return m_className; }
    QStringList archiveClassChain() const override
    {
        return m_chain.isEmpty() ? GMCoding::archiveClassChain() : m_chain;
    }
    // Runs when the archiver reaches the record, not when the record is made. Whatever the body
    // captures by reference must therefore still exist when archived() is called.
    void encodeWithCoder(GMKeyedArchiver &coder) const override { m_body(coder); }

private:
    QString m_className;
    std::function<void(GMKeyedArchiver &)> m_body;
    QStringList m_chain;
};

// Wraps the record as a shared coding pointer in a variant, so it can be the root of an archive or
// sit in lists, maps and the bodies of other records.
inline QVariant hand(const QString &className, std::function<void(GMKeyedArchiver &)> body,
                     const QStringList &chain = {})
{
    return QVariant::fromValue(
        GMCodingPointer(std::make_shared<HandRecord>(className, std::move(body), chain)));
}

// The class names from the record's own up to the root, for records that descend from
// LernixSource.
inline QStringList sourceChain(const QString &className)
{
    return {className, QStringLiteral("LernixSource"), QStringLiteral("NSObject")};
}

// maximumDepth above the reader's own crafts archives that nest too deep for it.
inline QByteArray archived(const QVariant &root,
                           GMKeyedArchiver::OutputFormat format = GMKeyedArchiver::BinaryFormat,
                           int maximumDepth = 0)
{
    GMKeyedArchiver archiver;
    // Format and depth are settled before the first object is encoded. A depth of 0 keeps the
    // archiver's own limit.
    archiver.setOutputFormat(format);
    if (maximumDepth > 0)
        archiver.setMaximumDepth(maximumDepth);
    archiver.encodeObject(root, QStringLiteral("root"));
    // The archive has to be finished before its result is asked for, and an error is looked for
    // before the bytes are handed out.
    archiver.finishEncoding();
    if (archiver.hasFailed())
        qFatal("fixture: %s", qPrintable(archiver.error().description()));
    return archiver.encodedData();
}

// The settings archives decoded with the records they hold.
inline QVariantMap unarchivedSettings(const QByteArray &data)
{
    GMKeyedUnarchiver coder(data);
    // The decoders are registered before the root is decoded, since the records inside it are
    // created during that call.
    coder.setClass(QStringLiteral("LernixPreset"), &LernixPreset::decode);
    coder.setClass(QStringLiteral("LernixHistory"), &LernixHistory::decode);
    const QVariant root = coder.decodeObject(QStringLiteral("root"));
    coder.finishDecoding();
    // A root that is not a map gives an empty map.
    return root.toMap();
}

// A missing file and an empty one both give empty bytes; a test that must tell them apart has to
// check that the file exists.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates the folders above the file first, because opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("fixture: cannot write %s", qPrintable(path));
}

// A package folder made by hand; empty archives are left out.
inline QString writePackage(const QString &path, const QByteArray &data, const QByteArray &settings = {},
                            const QByteArray &publicSettings = {},
                            const QMap<QString, QByteArray> &media = {})
{
    // Creates the package folder along with Media in one call, so Media exists even when there are
    // no media to write.
    QDir().mkpath(path + QStringLiteral("/Media"));
    if (!data.isEmpty())
        writeBytes(path + QStringLiteral("/Data"), data);
    if (!settings.isEmpty())
        writeBytes(path + QStringLiteral("/Settings"), settings);
    if (!publicSettings.isEmpty())
        writeBytes(path + QStringLiteral("/PublicSettings"), publicSettings);
    // The keys are file names below Media.
    for (auto it = media.cbegin(); it != media.cend(); ++it)
        writeBytes(path + QStringLiteral("/Media/") + it.key(), it.value());
    // Returns the path it was given, so the call can stand directly where a path is expected.
    return path;
}

// A package opened as a document opens it: its own coordinator and context.
struct PackageStack
{
    // The context keeps a plain pointer to the coordinator. Members are destroyed in reverse
    // order, so declaring the coordinator first keeps it alive until the context is gone.
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    // Not owned here; store and error hold the outcome of opening. The constructor does not judge
    // it, so a test can also open a package that should be refused and look at the error.
    GMPersistentStore *store = nullptr;
    GMError error;

    explicit PackageStack(const QString &path, const QVariantMap &options = {})
    {
        // The store type has to be known before the coordinator is asked to open a store of that
        // type.
        LernixAtomicStore::registerStore();
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(GMDataModel::sharedModel());
        store = coordinator->addPersistentStore(LernixAtomicStore::storeType(), {}, QUrl::fromLocalFile(path),
                                                options, &error);
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
    // Null when the fetch fails as well as when the store holds no document.
    GMData *document() const
    {
        const auto documents = GMData::allObjectsInContext(context.get());
        return documents && !documents->isEmpty() ? documents->first() : nullptr;
    }
    // A failed fetch looks like an empty result here.
    template <typename T> QList<T *> all() const
    {
        return T::allObjectsInContext(context.get()).value_or(QList<T *>());
    }
};

// Distinguishes three cases: a dash for no file, the size with the first eight hex digits of the
// MD5 hash for a file with data, and ghost for a file object that has no bytes. The short hash
// shows changed content without filling the dump.
inline QString mediumText(const GMFile *file)
{
    if (!file)
        return QStringLiteral("-");
    const QByteArray bytes = file->data();
    if (!bytes.isEmpty())
        return QStringLiteral("%1 bytes %2")
            .arg(bytes.size())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(8)));
    return QStringLiteral("ghost");
}

// Gives equal values equal text, whatever path they took. Types are matched exactly, and lists and
// maps call the function again for their items, so a date inside a map is also written in UTC with
// milliseconds. An index set of 1 and 3 becomes {1,3}.
inline QString valueText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<GMIndexSet>()) {
        QStringList indexes;
        for (const qint64 index : value.value<GMIndexSet>().indexes())
            indexes.append(QString::number(index));
        return u'{' + indexes.join(u',') + u'}';
    }
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(valueText(item));
        return u'[' + items.join(u',') + u']';
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QStringList items;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + u'=' + valueText(it.value()));
        return u'{' + items.join(u',') + u'}';
    }
    // Six significant digits hide the difference between float and double: 0.1 stored as a float
    // is about 0.100000001, and both are written as 0.1.
    if (value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 6);
    return value.toString();
}

// Everything the older package carries of a document, one line per object, as a text that
// a failing comparison shows readably.
inline QString documentDump(GMData *document)
{
    QStringList lines;
    // The texts go into a single arg call, which replaces the placeholders in one pass. With
    // chained calls a title containing %2 would itself be filled in.
    lines << QStringLiteral("document %1 | %2 | %3 | %4 (%5) -> %6 (%7)")
                 .arg(document->title(), document->author(), document->comments(), document->sourceLanguage(),
                      document->sourceLanguageCode(), document->targetLanguage(),
                      document->targetLanguageCode());
    // A std::function, because the lambda calls itself for the children of a chapter and needs a
    // name to do so. It captures locals by reference and is used only within this call.
    std::function<void(GMSource *, int)> outline = [&](GMSource *source, int depth) {
        const QString indent(depth * 2, u' ');
        // A source that is neither a chapter nor a page adds no line.
        if (auto *chapter = dynamic_cast<GMChapter *>(source)) {
            lines << indent + QStringLiteral("chapter %1 opened=%2")
                                  .arg(chapter->title())
                                  .arg(chapter->value(QStringLiteral("opened")).toBool());
            for (GMSource *child : chapter->orderedChildren())
                outline(child, depth + 1);
        } else if (auto *page = dynamic_cast<GMPage *>(source)) {
            lines << indent +
                         QStringLiteral("page %1 selected=%2").arg(page->title()).arg(page->isSelected());
            for (GMWord *word : page->orderedWords()) {
                lines << indent + QStringLiteral("  word %1 | %2 | %3 | r%4 w%5 d%6 n%7 m%8 l%9 | %10 | i%11")
                                      .arg(word->sourceWord(), word->targetWord(), word->comment())
                                      .arg(word->right())
                                      .arg(word->wrong())
                                      .arg(double(word->persistentDifficulty()))
                                      .arg(word->number())
                                      .arg(word->mark())
                                      .arg(word->label())
                                      .arg(valueText(word->value(QStringLiteral("lastAnswered"))))
                                      .arg(word->indexInFile());
                // Written for each word even if it has no media, as four dashes, so a medium that
                // is lost or gained changes this line and does not shift the others.
                lines << indent + QStringLiteral("    media %1 / %2 / %3 / %4")
                                      .arg(mediumText(word->sourceAudioFile()),
                                           mediumText(word->targetAudioFile()), mediumText(word->imageFile()),
                                           mediumText(word->movieFile()));
            }
        }
    };
    // Without a root chapter the dump goes straight on to the presets. Depth 1 sets the outline in
    // below the document line.
    if (document->rootChapter())
        outline(document->rootChapter(), 1);
    // Presets keep the document's order, so a changed order shows as a difference. The selected
    // one is recognised by its pointer, not by its name, which could occur twice.
    for (GMPreset *preset : document->orderedPresets())
        lines << QStringLiteral("  preset %1%2 %3")
                     .arg(preset->presetName(),
                          preset == document->selectedPreset() ? QStringLiteral(" (selected)") : QString(),
                          valueText(preset->parameters()));
    // Collected apart and sorted, so the order in which the settings are delivered does not matter
    // for the comparison.
    QStringList settings;
    if (document->settings()) {
        // The persisted value is first converted according to the setting's type, so the text
        // shows the value and not its stored form.
        for (GMSetting *setting : document->settings()->values())
            settings << setting->name() + u'=' +
                            valueText(GMSetting::valueForType(setting->type(), setting->persistedValue()));
    }
    settings.sort();
    // The line is there even when the document has no settings.
    lines << QStringLiteral("  settings ") + settings.join(QStringLiteral("; "));
    // Each history gives its date, its mode and its repetition counts for the indexes 0 to 3.
    for (GMHistory *history : document->orderedHistories())
        lines << QStringLiteral("  history %1 mode %2 counts %3 %4 %5 %6")
                     .arg(valueText(history->value(QStringLiteral("date"))))
                     .arg(history->value(QStringLiteral("mode")).toInt())
                     .arg(history->numberOfRepetition(0))
                     .arg(history->numberOfRepetition(1))
                     .arg(history->numberOfRepetition(2))
                     .arg(history->numberOfRepetition(3));
    return lines.join(u'\n');
}
