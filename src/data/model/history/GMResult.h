#pragma once

#include "foundation/color/GMColor.h"

#include <QString>

// One category of a test result for a result display: how many words, under which title and
// in which colour.
class GMResult
{
public:
    // Categories: -1 ignored, 0 right, 1 wrong, 11 wrong once, 12 wrong twice, 13 wrong three
    // or more times. Any other category has no title and no colour.
    static GMResult resultWithType(qint32 type, qint64 value);

    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    qint64 value() const { return m_value; }
    void setValue(qint64 value) { m_value = value; }
    GMColor color() const { return m_color; }
    void setColor(const GMColor &color) { m_color = color; }

    QString description() const;

private:
    qint32 m_type = 0;
    QString m_title;
    qint64 m_value = 0;
    GMColor m_color;
};
