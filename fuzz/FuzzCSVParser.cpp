// CSV files come from anywhere: any bytes in any encoding and with any delimiter must give rows
// (or a decoding failure), never a crash, and every row must carry the line it begins on.
#include "interchange/csv/CSVParser.h"
#include "interchange/csv/StringEncodings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the encoding, the second the delimiter.
    const auto &encodings = GMAvailableStringEncodings();
    const quint64 encoding =
        data[0] % (encodings.size() + 1) == 0 ? 0 : encodings[data[0] % encodings.size()].number;
    const char16_t delimiter = data[1] % 4 == 0   ? u';'
                               : data[1] % 4 == 1 ? u','
                               : data[1] % 4 == 2 ? u'\t'
                                                  : data[1];
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    std::optional<QString> text = encoding == 0
                                      ? GMDecodeString(bytes, GMDetectStringEncoding(bytes).value_or(1))
                                      : GMDecodeString(bytes, encoding);
    if (!text)
        return 0;
    CSVParser parser;
    parser.setDelimiter(delimiter);
    const GMTableReadResult result = parser.readString(*text);
    if (result.problems.size() > GMTableReadResult::MaximumProblems)
        __builtin_trap();
    qsizetype characters = 0;
    int lastLine = 0;
    for (qsizetype r = 0; r < result.rows.size(); ++r) {
        if (result.rows.line(r) <= lastLine)
            __builtin_trap(); // rows begin on lines further on
        lastLine = result.rows.line(r);
        for (const QString &field : result.rows.row(r))
            characters += field.size();
    }
    if (characters > text->size())
        __builtin_trap(); // fields are pieces of the text
    return 0;
}
