/*
 * Keeps transformers by name in one process-wide hash, with registryMutex held for each access.
 * Both are function-local statics, made at first use, so registering during static initialisation
 * works.
 */
#include "foundation/values/GMValueTransformer.h"

std::mutex &GMValueTransformer::registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::shared_ptr<GMValueTransformer>> &GMValueTransformer::registry()
{
    static QHash<QString, std::shared_ptr<GMValueTransformer>> transformers;
    return transformers;
}

void GMValueTransformer::setValueTransformer(std::shared_ptr<GMValueTransformer> transformer,
                                             const QString &name)
{
    std::lock_guard lock(registryMutex());
    if (transformer)
        registry().insert(name, std::move(transformer));
    else
        registry().remove(name);
}

std::shared_ptr<GMValueTransformer> GMValueTransformer::valueTransformerForName(const QString &name)
{
    std::lock_guard lock(registryMutex());
    // The caller shares ownership, so the transformer outlives its removal or replacement; an
    // unknown name gives null.
    return registry().value(name);
}

QStringList GMValueTransformer::valueTransformerNames()
{
    std::lock_guard lock(registryMutex());
    QStringList names = registry().keys();
    // QHash has no fixed order.
    names.sort();
    return names;
}
