#include "foundation/text/GMLocalizedString.h"

#include "foundation/values/GlobalFunctions.h"
#include "resources/GMBundle.h"

#include <QCoreApplication>
#include <QHash>
#include <QTranslator>
#include <memory>

namespace {

const char *const kTableName = "Localizable";

const QTranslator *englishTable()
{
    static const std::unique_ptr<QTranslator> table = [] {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QString::fromLatin1(kTableName), GMBundle::gmBundle().bundlePath()))
            translator.reset();
        return translator;
    }();
    return table.get();
}

QString englishText(const QByteArray &key)
{
    const QTranslator *table = englishTable();
    return table ? table->translate(kTableName, key.constData()) : QString();
}

} // namespace

namespace {

// A key's text from the English table, the key itself where the table has none. The table never
// changes once loaded, so each thread keeps what it looked up: a page of words asks for a few
// texts a hundred times each.
struct EnglishEntry
{
    QString key;
    QString text;
};

const EnglishEntry &englishEntry(const char *source, qsizetype size)
{
    thread_local QHash<QByteArray, EnglishEntry> entries;
    const auto found = entries.constFind(QByteArray::fromRawData(source, size));
    if (found != entries.constEnd())
        return *found;
    if (entries.size() >= 4096)
        entries.clear();
    const QByteArray owned(source, size);
    const QString key = QString::fromUtf8(owned);
    const QString english = englishText(owned);
    return *entries.insert(owned, {key, english.isEmpty() ? key : english});
}

QString localizedText(const char *source, qsizetype size)
{
    const EnglishEntry &entry = englishEntry(source, size);
    // A translation installed for the user's language comes first; it is asked for each time.
    QString installed = QCoreApplication::translate(kTableName, source);
    return installed != entry.key ? installed : entry.text;
}

} // namespace

QString GMLocalizedString(const QString &key)
{
    const QByteArray source = key.toUtf8();
    return localizedText(source.constData(), source.size());
}

QString GMLocalizedString(const char *key)
{
    return localizedText(key, qsizetype(qstrlen(key)));
}

QString GMLocalizedFormat(const char *format, const QVariantList &arguments)
{
    return GMStringWithFormat(GMLocalizedString(format), arguments);
}

QString GMLocalizedCountFormat(const char *singularFormat, const char *pluralFormat, qint64 count,
                               const QVariantList &arguments)
{
    return GMLocalizedFormat(count == 1 ? singularFormat : pluralFormat, arguments);
}

bool GMHasLocalizedString(const QString &key)
{
    return !englishText(key.toUtf8()).isEmpty();
}
