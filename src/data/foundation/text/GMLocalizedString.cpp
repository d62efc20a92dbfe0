#include "foundation/text/GMLocalizedString.h"

#include "foundation/values/GlobalFunctions.h"
#include "resources/GMBundle.h"

#include <QCoreApplication>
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

QString GMLocalizedString(const QString &key)
{
    const QByteArray source = key.toUtf8();
    const QString installed = QCoreApplication::translate(kTableName, source.constData());
    if (installed != key)
        return installed;
    const QString english = englishText(source);
    return english.isEmpty() ? key : english;
}

QString GMLocalizedString(const char *key)
{
    return GMLocalizedString(QString::fromUtf8(key));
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
