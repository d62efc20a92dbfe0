#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>

// A named, process-wide value transformer: transformable attributes are stored through one,
// and bindings look them up by name.
class GMValueTransformer
{
public:
    virtual ~GMValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant reverseTransformedValue(const QVariant &value) const
    {
        Q_UNUSED(value);
        return {};
    }

    // Replaces what was registered under the name; a null transformer removes it.
    static void setValueTransformer(std::shared_ptr<GMValueTransformer> transformer, const QString &name);
    static std::shared_ptr<GMValueTransformer> valueTransformerForName(const QString &name);
    static QStringList valueTransformerNames();

private:
    static std::mutex &registryMutex();
    static QHash<QString, std::shared_ptr<GMValueTransformer>> &registry();
};
