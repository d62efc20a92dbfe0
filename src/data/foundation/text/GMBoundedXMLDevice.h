#pragma once

#include <QIODevice>
#include <memory>

class GMXMLAttributeCounter;

// More attributes than any of our formats writes on one element, few enough that the reader's
// check of them stays quick.
inline constexpr int GMXMLMaximumAttributesPerElement = 256;

// Hands an XML reader the bytes of another device, counting the attributes of each start tag
// before the reader gets them. QXmlStreamReader checks every attribute of an element against
// all those before it, so one element with a flood of attributes would keep it busy for hours;
// past the maximum this device gives no more bytes, and the reader stops at a premature end
// that exceeded() then explains. Reading is sequential; the source must be open.
class GMBoundedXMLDevice : public QIODevice
{
public:
    GMBoundedXMLDevice(QIODevice &source, int maximumAttributesPerElement);
    ~GMBoundedXMLDevice() override;

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    bool exceeded() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &m_source;
    std::unique_ptr<GMXMLAttributeCounter> m_counter;
};
