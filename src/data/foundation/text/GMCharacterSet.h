#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

// A set of UTF-16 characters, by Unicode property or by listing. Copies share one test.
class GMCharacterSet
{
public:
    GMCharacterSet();
    static GMCharacterSet fromString(const QString &characters);
    static GMCharacterSet fromPredicate(std::function<bool(QChar)> contains);

    bool contains(QChar character) const { return (*m_contains)(character); }
    GMCharacterSet united(const GMCharacterSet &other) const;
    GMCharacterSet inverted() const;

    // Horizontal white space (Unicode space separators) and the tab.
    static const GMCharacterSet &whitespaceCharacterSet();
    // Line feed, carriage return and the other Unicode line and paragraph breaks.
    static const GMCharacterSet &newlineCharacterSet();
    static const GMCharacterSet &whitespaceAndNewlineCharacterSet();
    // White space without the tab.
    static const GMCharacterSet &spaceCharacterSet();
    static const GMCharacterSet &tabCharacterSet();
    static const GMCharacterSet &tabAndNewlineCharacterSet();
    // The tab and ";".
    static const GMCharacterSet &wordSeparatorCharacterSet();
    // The tab, ";" and the line breaks.
    static const GMCharacterSet &separatorCharacterSet();
    static const GMCharacterSet &emptyCharacterSet();

private:
    explicit GMCharacterSet(std::shared_ptr<const std::function<bool(QChar)>> contains);
    std::shared_ptr<const std::function<bool(QChar)>> m_contains;
};
