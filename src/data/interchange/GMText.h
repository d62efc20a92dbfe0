#pragma once

#include <QString>

// An item of a word-file import that is read as text itself rather than as a file's path.
class GMText
{
public:
    GMText() = default;
    explicit GMText(const QString &contents) : m_contents(contents) {}

    const QString &contents() const { return m_contents; }

private:
    QString m_contents;
};
