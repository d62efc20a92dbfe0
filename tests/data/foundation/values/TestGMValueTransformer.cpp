/*
 * Checks that a transformer can be registered under a name, looked up, used in both directions and
 * taken out again.
 */
#include "GMTestMain.h"
#include "foundation/values/GMValueTransformer.h"

namespace {
// Forward doubles and backward halves by integer division, so a round trip returns the starting
// integer: 21 becomes 42 and 42 becomes 21.
class Doubling : public GMValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override { return value.toInt() * 2; }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value.toInt() / 2; }
};
} // namespace

class TestGMValueTransformer : public QObject
{
    Q_OBJECT

private slots:
    void registryByName()
    {
        QVERIFY(!GMValueTransformer::valueTransformerForName(QStringLiteral("Doubling")));
        GMValueTransformer::setValueTransformer(std::make_shared<Doubling>(), QStringLiteral("Doubling"));
        const auto transformer = GMValueTransformer::valueTransformerForName(QStringLiteral("Doubling"));
        QVERIFY(transformer);
        QCOMPARE(transformer->transformedValue(21).toInt(), 42);
        QCOMPARE(transformer->reverseTransformedValue(42).toInt(), 21);
        QVERIFY(GMValueTransformer::valueTransformerNames().contains(QStringLiteral("Doubling")));
        // Registering a null pointer removes the name. The registry is reached through static
        // calls and outlives the test body, so the entry is cleared before the end.
        GMValueTransformer::setValueTransformer(nullptr, QStringLiteral("Doubling"));
        QVERIFY(!GMValueTransformer::valueTransformerForName(QStringLiteral("Doubling")));
    }
};

GM_TEST_MAIN(TestGMValueTransformer)
#include "TestGMValueTransformer.moc"
