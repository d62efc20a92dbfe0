/*
 * Measures how deep and how large a property list would become, reading its raw bytes without
 * building a tree. The "bplist00" prefix selects the binary check, and other data goes to the tag
 * scan. The binary check validates the trailer first, because later reads of the offset table rely
 * on its numbers, then walks the objects from the top one with an explicit stack. Each finished
 * object keeps its expanded size and depth, so a shared object is walked once but counted for
 * every reference.
 */
#include "archive/PropertyListCheck.h"

#include <algorithm>
#include <vector>

namespace {

bool failCheck(QString *problem, const QString &text)
{
    // The caller may pass null when it needs only the verdict.
    if (problem)
        *problem = text;
    return false;
}

bool tooLarge(QString *problem, quint64 limit)
{
    return failCheck(
        problem, QStringLiteral("the binary property list would expand to more than %1 nodes").arg(limit));
}

quint64 readBigEndian(const uchar *bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool validSize(int size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

bool checkBinary(const QByteArray &data, int maximumDepth, quint64 maximumNodes, QString *problem)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = quint64(data.size());
    // An 8-byte header and a 32-byte trailer are the least a list can have; with fewer bytes the
    // trailer pointer below would overlap the header or fall before the data.
    if (size < 8 + 32)
        return failCheck(problem, QStringLiteral("the binary property list is cut short"));
    const uchar *trailer = bytes + size - 32;
    const int offsetSize = trailer[6];
    const int referenceSize = trailer[7];
    const quint64 count = readBigEndian(trailer + 8, 8);
    const quint64 top = readBigEndian(trailer + 16, 8);
    const quint64 tableOffset = readBigEndian(trailer + 24, 8);
    const quint64 tableEnd = size - 32;
    const quint64 nodeLimit = std::min(size, maximumNodes);
    // The table must lie between header and trailer and hold an offset for each object. Dividing
    // the room by the offset size avoids the overflow that multiplying an arbitrary 64-bit count
    // could cause.
    if (!validSize(offsetSize) || !validSize(referenceSize) || count == 0 || top >= count ||
        tableOffset < 8 || tableOffset > tableEnd || count > (tableEnd - tableOffset) / quint64(offsetSize))
        return failCheck(problem, QStringLiteral("the binary property list has a damaged trailer"));

    // Children of an object: the references of an array, a set or a dictionary.
    auto children = [&](quint64 object, quint64 *first, quint64 *number) -> bool {
        *number = 0;
        // This read stays inside the table because callers pass an object number below count,
        // which was checked against the table's room.
        const quint64 offset = readBigEndian(bytes + tableOffset + object * quint64(offsetSize), offsetSize);
        if (offset < 8 || offset >= tableOffset)
            return false;
        const uchar marker = bytes[offset];
        const int kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        quint64 position = offset + 1;
        quint64 length = marker & 0x0f;
        // A low nibble of 15 means that the length follows as an integer object. For example, AF
        // 11 01 00 is an array: 11 announces 1 << 1 = 2 length bytes, which give 256, and the
        // references start four bytes after the marker.
        if (length == 0x0f) {
            if (position >= tableOffset || (bytes[position] >> 4) != 0x1)
                return false;
            const int lengthSize = 1 << (bytes[position] & 0x0f);
            if (lengthSize > 8 || position + 1 + quint64(lengthSize) > tableOffset)
                return false;
            length = readBigEndian(bytes + position + 1, lengthSize);
            position += 1 + quint64(lengthSize);
        }
        // A dictionary of n pairs stores n key references and then n value references, so 3 pairs
        // give 6 children. The bound comes first so that doubling cannot overflow.
        if (kind == 0xD) {
            if (length > tableOffset)
                return false;
            length *= 2;
        }
        // All references must end before the offset table; once this holds, the walk can read them
        // without further range checks.
        if (length > (tableOffset - position) / quint64(referenceSize))
            return false;
        *first = position;
        *number = length;
        return true;
    };

    // Depth and expanded size of every object, in one walk without recursion.
    constexpr quint64 kUnvisited = ~quint64(0);
    // Two values at the top of the range mark objects not yet reached and objects still on the
    // stack. Real sizes stay far below them because of the node limit.
    constexpr quint64 kOnStack = kUnvisited - 1;
    // The count was already bounded by the table's room, so these allocations stay in proportion
    // to the data.
    std::vector<quint64> expanded(count, kUnvisited);
    std::vector<int> depths(count, 0);
    struct Frame
    {
        quint64 object;
        quint64 first;
        quint64 number;
        quint64 next;
        quint64 total;
        int depth;
    };
    std::vector<Frame> stack;
    auto push = [&](quint64 object) -> bool {
        // An object starts with a total and a depth of 1, for itself; its children are added as
        // they finish.
        Frame frame{object, 0, 0, 0, 1, 1};
        if (!children(object, &frame.first, &frame.number))
            return false;
        expanded[object] = kOnStack;
        stack.push_back(frame);
        return true;
    };
    if (!push(top))
        return failCheck(problem, QStringLiteral("the binary property list has a damaged object"));
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // With no children left the totals are final: they are stored for later references, then
        // added to the parent.
        if (frame.next == frame.number) {
            expanded[frame.object] = frame.total;
            depths[frame.object] = frame.depth;
            // Copied because popping destroys the frame that the reference names.
            const Frame done = frame;
            stack.pop_back();
            if (!stack.empty()) {
                Frame &parent = stack.back();
                parent.total += done.total;
                parent.depth = std::max(parent.depth, done.depth + 1);
                if (parent.total > nodeLimit)
                    return tooLarge(problem, nodeLimit);
            }
            continue;
        }
        const quint64 child =
            readBigEndian(bytes + frame.first + frame.next * quint64(referenceSize), referenceSize);
        ++frame.next;
        if (child >= count)
            return failCheck(problem, QStringLiteral("the binary property list refers outside its objects"));
        // A child still on the stack is its own ancestor, so expanding it would never end.
        if (expanded[child] == kOnStack)
            return failCheck(problem, QStringLiteral("the binary property list holds a cycle"));
        // A finished object is charged again without a second walk. An array that refers twice to
        // a 10-node object totals 1 + 10 + 10 = 21.
        if (expanded[child] != kUnvisited) {
            frame.total += expanded[child];
            frame.depth = std::max(frame.depth, depths[child] + 1);
            if (frame.total > nodeLimit)
                return tooLarge(problem, nodeLimit);
            continue;
        }
        if (int(stack.size()) >= maximumDepth)
            return failCheck(problem,
                             QStringLiteral("the property list nests deeper than %1").arg(maximumDepth));
        // The push may reallocate the stack, so frame must not be used after it.
        if (!push(child))
            return failCheck(problem, QStringLiteral("the binary property list has a damaged object"));
    }
    // Reusing a finished object adds depth without growing the stack, so the limit is tested once
    // more on the depth computed for the top object.
    if (depths[top] > maximumDepth)
        return failCheck(problem, QStringLiteral("the property list nests deeper than %1").arg(maximumDepth));
    return true;
}

// Counts the nesting of <array> and <dict>; anything in "<!" or "<?" is skipped only to the
// next ">", so that a hidden container is counted rather than missed.
bool checkXML(const QByteArray &data, int maximumDepth, QString *problem)
{
    std::vector<bool> open; // true for an array, false for a dictionary
    const qsizetype size = data.size();
    qsizetype i = data.indexOf('<');
    while (i >= 0 && i < size) {
        const qsizetype end = data.indexOf('>', i + 1);
        if (end < 0)
            break;
        const char first = i + 1 < size ? data.at(i + 1) : '\0';
        if (first != '!' && first != '?') {
            const bool closing = first == '/';
            qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < end && data.at(nameEnd) != '/' && data.at(nameEnd) != ' ' &&
                   data.at(nameEnd) != '\t' && data.at(nameEnd) != '\n' && data.at(nameEnd) != '\r')
                ++nameEnd;
            const QByteArray name = data.mid(nameStart, nameEnd - nameStart);
            const bool isArray = name == "array";
            if (isArray || name == "dict") {
                // A closing tag counts only when it matches the innermost open container, so a
                // stray one cannot lower the measured depth.
                if (closing) {
                    if (!open.empty() && open.back() == isArray)
                        open.pop_back();
                } else if (data.at(end - 1) != '/') {
                    // An empty-element tag such as <array/> never gets here, since it has no
                    // closing tag to take it off again.
                    open.push_back(isArray);
                    if (int(open.size()) > maximumDepth)
                        return failCheck(
                            problem,
                            QStringLiteral("the property list nests deeper than %1").arg(maximumDepth));
                }
            }
        }
        i = data.indexOf('<', end + 1);
    }
    return true;
}

} // namespace

bool GMCheckPropertyListShape(const QByteArray &data, int maximumDepth, quint64 maximumNodes,
                              QString *problem)
{
    if (data.startsWith("bplist00"))
        return checkBinary(data, maximumDepth, maximumNodes, problem);
    return checkXML(data, maximumDepth, problem);
}
