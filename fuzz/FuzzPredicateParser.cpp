// A magic page stores its predicate text, so a document can carry any text: it must give a
// predicate or a parse error, never a crash, and a predicate must survive evaluation and
// being written out and read again.
#include "store/GMPredicate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    GMError error;
    const GMPredicate predicate = GMPredicate::format(text, {}, &error);
    if (predicate.isValid() == error.isValid() || predicate.isValid() == predicate.isParseFailure())
        __builtin_trap(); // exactly one of a predicate and an error
    const QVariantMap record{
        {QStringLiteral("sourceWord"), QStringLiteral("Haus")},
        {QStringLiteral("number"), 3},
        {QStringLiteral("page"), QVariantMap{{QStringLiteral("title"), QStringLiteral("p")}}}};
    predicate.evaluate(record);
    if (predicate.isValid())
        GMPredicate::format(predicate.predicateFormat()).evaluate(record);
    return 0;
}
