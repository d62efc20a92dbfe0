#pragma once

#include "GMEntity.h"
#include "GMSource.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMWord;

class GMPage : public GMEntity<GMPage, GMSource>
{
public:
    static QString classEntityName() { return QStringLiteral("Page"); }

    bool isSelected() const override { return boolValue(QStringLiteral("selected")); }
    void setSelected(bool value) override { setValue(value, QStringLiteral("selected")); }
    QList<GMWord *> words() const;
    void setWords(const QList<GMWord *> &value);
    void addWordsObject(GMWord *value);
    void removeWordsObject(GMWord *value);
};
