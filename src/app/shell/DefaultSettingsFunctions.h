#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class GMUserDefaults;

// One registered default: its key, the kind of value readers expect, and the value.
struct GMDefaultSetting
{
    enum Type { Bool, Integer, Float, Text, Color, LabelList };
    QString key;
    Type type;
    QVariant value;
};

QString GMDefaultSettingTypeName(GMDefaultSetting::Type type);

// The whole table, computed afresh: font names and sizes follow the system font of the moment.
QList<GMDefaultSetting> GMDefaultSettingsTable();
QVariantMap GMDefaultSettingsDictionary();

// The nine default word labels, label 1 first: "Title" and "ColorData" (red, green, blue,
// alpha in device RGB).
QVariantList GMDefaultLabels();

// Registers the table, and stores the default labels for a user who has none of their own.
void GMRegisterDefaultSettings(GMUserDefaults &defaults);

// Carries the font keys of older versions over to the per-part keys, once per user.
void GMUpgradeUserDefaults(GMUserDefaults &defaults);
