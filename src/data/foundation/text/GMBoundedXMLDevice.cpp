#include "foundation/text/GMBoundedXMLDevice.h"

#include <QByteArray>
#include <algorithm>

// Counts the attributes of each start tag. Only the markup that can hold a quote or an angle
// bracket outside a tag is told apart (comments, CDATA sections, processing instructions and
// the document type's internal subset), and each attribute is counted by its quoted value.
class GMXMLAttributeCounter
{
public:
    explicit GMXMLAttributeCounter(int maximum) : m_maximum(maximum) {}

    // How many of the bytes may go on to the reader: all of them, or those before the quote of
    // the first attribute past the maximum, so that the reader never sees that element whole.
    qint64 scan(const char *data, qint64 size)
    {
        qint64 i = 0;
        for (; i < size && !m_exceeded; ++i) {
            if (m_unitWidth == 0) {
                m_head.append(data[i]);
                if (m_head.size() < 4)
                    continue;
                detectWidth();
                const QByteArray head = m_head;
                for (char byte : head)
                    addByte(byte);
                continue;
            }
            addByte(data[i]);
        }
        return m_exceeded ? std::max<qint64>(0, i - 1) : i;
    }
    // Bytes held back to tell the encoding, for a file shorter than four bytes.
    void finish()
    {
        if (m_unitWidth == 0) {
            m_unitWidth = 1;
            const QByteArray head = m_head;
            for (char byte : head)
                addByte(byte);
        }
    }
    bool exceeded() const { return m_exceeded; }

private:
    enum State {
        Text,
        TagOpen,
        StartTag,
        Value,
        EndTag,
        Instruction,
        InstructionQuestion,
        Bang,
        BangDash,
        Comment,
        CData,
        Declaration,
        DeclarationValue,
    };

    void detectWidth()
    {
        const auto b = [this](int k) { return quint8(m_head[k]); };
        if ((b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) ||
            (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == 0x3C)) {
            m_unitWidth = 4;
            m_bigEndian = true;
        } else if ((b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) ||
                   (b(0) == 0x3C && b(1) == 0 && b(2) == 0 && b(3) == 0)) {
            m_unitWidth = 4;
        } else if ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0 && b(1) == 0x3C)) {
            m_unitWidth = 2;
            m_bigEndian = true;
        } else if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0x3C && b(1) == 0)) {
            m_unitWidth = 2;
        } else {
            m_unitWidth = 1;
        }
    }

    void addByte(char byte)
    {
        const quint32 value = quint8(byte);
        m_unit = m_bigEndian ? (m_unit << 8) | value : m_unit | (value << (8 * m_unitBytes));
        if (++m_unitBytes < m_unitWidth)
            return;
        const quint32 unit = m_unit;
        m_unit = 0;
        m_unitBytes = 0;
        // Only ASCII marks markup; every other unit is an ordinary character.
        step(unit < 0x80 ? char(unit) : 'x');
    }

    void step(char c)
    {
        switch (m_state) {
        case Text:
            if (c == '<') {
                m_state = TagOpen;
            } else if (m_inSubset && c == ']') {
                // The rest of the document type declaration, up to its ">".
                m_inSubset = false;
                m_state = Declaration;
            }
            break;
        case TagOpen:
            m_state = c == '!' ? Bang : c == '?' ? Instruction : c == '/' ? EndTag : StartTag;
            m_attributes = 0;
            break;
        case StartTag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = Value;
                if (++m_attributes > m_maximum)
                    m_exceeded = true;
            } else if (c == '>') {
                m_state = Text;
            }
            break;
        case Value:
            if (c == m_quote)
                m_state = StartTag;
            break;
        case EndTag:
            if (c == '>')
                m_state = Text;
            break;
        case Instruction:
            if (c == '?')
                m_state = InstructionQuestion;
            break;
        case InstructionQuestion:
            m_state = c == '>' ? Text : c == '?' ? InstructionQuestion : Instruction;
            break;
        case Bang:
            if (c == '-') {
                m_state = BangDash;
            } else if (c == '[' && !m_inSubset) {
                m_state = CData;
                m_run = 0;
            } else {
                m_state = Declaration;
                step(c);
            }
            break;
        case BangDash:
            m_state = c == '-' ? Comment : Declaration;
            m_run = 0;
            break;
        case Comment:
            if (c == '>' && m_run >= 2)
                m_state = Text;
            m_run = c == '-' ? m_run + 1 : 0;
            break;
        case CData:
            if (c == '>' && m_run >= 2)
                m_state = Text;
            m_run = c == ']' ? m_run + 1 : 0;
            break;
        case Declaration:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = DeclarationValue;
            } else if (c == '[' && !m_inSubset) {
                // The document type's internal subset: declarations, comments and instructions
                // until the closing bracket.
                m_inSubset = true;
                m_state = Text;
            } else if (c == '>') {
                m_state = Text;
            }
            break;
        case DeclarationValue:
            if (c == m_quote)
                m_state = Declaration;
            break;
        }
    }

    int m_maximum;
    QByteArray m_head;
    int m_unitWidth = 0;
    bool m_bigEndian = false;
    quint32 m_unit = 0;
    int m_unitBytes = 0;
    State m_state = Text;
    char m_quote = 0;
    int m_attributes = 0;
    int m_run = 0;
    bool m_inSubset = false;
    bool m_exceeded = false;
};

GMBoundedXMLDevice::GMBoundedXMLDevice(QIODevice &source, int maximumAttributesPerElement)
    : m_source(source), m_counter(std::make_unique<GMXMLAttributeCounter>(maximumAttributesPerElement))
{
    open(QIODevice::ReadOnly);
}

GMBoundedXMLDevice::~GMBoundedXMLDevice() = default;

bool GMBoundedXMLDevice::atEnd() const
{
    return m_counter->exceeded() || m_source.atEnd();
}

bool GMBoundedXMLDevice::exceeded() const
{
    return m_counter->exceeded();
}

qint64 GMBoundedXMLDevice::readData(char *data, qint64 maxSize)
{
    if (m_counter->exceeded())
        return 0;
    const qint64 read = m_source.read(data, maxSize);
    if (read <= 0) {
        m_counter->finish();
        return read;
    }
    return m_counter->scan(data, read);
}

qint64 GMBoundedXMLDevice::writeData(const char *, qint64)
{
    return -1;
}
