#include "GMData.h"

#include "GMChapter.h"
#include "GMHistory.h"
#include "GMMagicPage.h"
#include "GMPreset.h"
#include "GMSettings.h"

GMChapter *GMData::rootChapter() const
{
    return static_cast<GMChapter *>(object(QStringLiteral("rootChapter")));
}

void GMData::setRootChapter(GMChapter *value)
{
    setObject(value, QStringLiteral("rootChapter"));
}

QList<GMPreset *> GMData::presets() const
{
    return objectsOfClass<GMPreset>(QStringLiteral("presets"));
}

void GMData::setPresets(const QList<GMPreset *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("presets"));
}

void GMData::addPresetsObject(GMPreset *value)
{
    addObject(value, QStringLiteral("presets"));
}

void GMData::removePresetsObject(GMPreset *value)
{
    removeObject(value, QStringLiteral("presets"));
}

GMPreset *GMData::selectedPreset() const
{
    return static_cast<GMPreset *>(object(QStringLiteral("selectedPreset")));
}

void GMData::setSelectedPreset(GMPreset *value)
{
    setObject(value, QStringLiteral("selectedPreset"));
}

GMSettings *GMData::settings() const
{
    return static_cast<GMSettings *>(object(QStringLiteral("settings")));
}

void GMData::setSettings(GMSettings *value)
{
    setObject(value, QStringLiteral("settings"));
}

QList<GMHistory *> GMData::histories() const
{
    return objectsOfClass<GMHistory>(QStringLiteral("histories"));
}

void GMData::setHistories(const QList<GMHistory *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("histories"));
}

void GMData::addHistoriesObject(GMHistory *value)
{
    addObject(value, QStringLiteral("histories"));
}

void GMData::removeHistoriesObject(GMHistory *value)
{
    removeObject(value, QStringLiteral("histories"));
}

QList<GMMagicPage *> GMData::magicPages() const
{
    return objectsOfClass<GMMagicPage>(QStringLiteral("magicPages"));
}

void GMData::setMagicPages(const QList<GMMagicPage *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("magicPages"));
}

void GMData::addMagicPagesObject(GMMagicPage *value)
{
    addObject(value, QStringLiteral("magicPages"));
}

void GMData::removeMagicPagesObject(GMMagicPage *value)
{
    removeObject(value, QStringLiteral("magicPages"));
}
