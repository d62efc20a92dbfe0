/*
 * Keeps two tables that pair a registration name with a factory, and hands a fresh transformer
 * from each factory to GMValueTransformer::setValueTransformer. The first table spells its names
 * out or takes them from a class's Name constant; the second derives them from the class names
 * through a macro. Registration and the two name listings walk the same tables, so a row added to
 * a table shows up in both, in table order.
 */
#include "shell/NamedValueTransformers.h"

#include "archive/LernixNSIndexValueTransformer.h"
#include "document/GMTestDirectionProbabilityHiddenTransformer.h"
#include "document/GMTrainingTypeIsMCQTransformer.h"
#include "document/GMWordMediaTransformers.h"
#include "foundation/color/GMNSColorToArrayTransformer.h"
#include "foundation/values/TimerDurationTransformer.h"
#include "kit/transformers/EnabledTextColorTransformer.h"
#include "kit/transformers/GMIsCountOne.h"
#include "kit/transformers/GMIsEmpty.h"
#include "kit/transformers/GMStringNotEmpty.h"
#include "kit/transformers/GMSyncProgressStateToEnabledValueTransformer.h"
#include "kit/transformers/GMWordCountLabelValueTransformer.h"
#include "kit/transformers/LXInputFontSizeTransformer.h"
#include "kit/transformers/LXSearchFontSizeTransformer.h"
#include "kit/transformers/LXSizeTransformer.h"
#include "kit/transformers/LXWritingDirectionToAlignmentTransformer.h"
#include "kit/transformers/PercentTransformer.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Maker = std::function<std::shared_ptr<GMValueTransformer>()>;

// T must be default-constructible, and its shared_ptr must convert to
// shared_ptr<GMValueTransformer>, or the lambda does not fit Maker. No transformer is created
// here: that happens when the factory is called.
template <typename T> std::pair<QString, Maker> entry(const QString &name)
{
    return {name, [] { return std::make_shared<T>(); }};
}

const std::vector<std::pair<QString, Maker>> &namedTransformers()
{
    // Built on the first call and shared afterwards, so callers may hold the reference. The name
    // need not match the class: LXSizeTransformer is registered as "SizeTransformer", so renaming
    // the class leaves that name alone, while editing the string changes what a lookup must ask
    // for.
    static const std::vector<std::pair<QString, Maker>> transformers = {
        entry<PercentTransformer>(QStringLiteral("PercentTransformer")),
        entry<LXSizeTransformer>(QStringLiteral("SizeTransformer")),
        entry<LXSearchFontSizeTransformer>(QStringLiteral("SearchFontSizeTransformer")),
        entry<LXInputFontSizeTransformer>(QStringLiteral("InputFontSizeTransformer")),
        entry<LXWritingDirectionToAlignmentTransformer>(
            QStringLiteral("WritingDirectionToAlignmentTransformer")),
        entry<EnabledTextColorTransformer>(QStringLiteral("EnabledTextColorTransformer")),
        entry<TimerDurationTransformer>(TimerDurationTransformer::Name),
        entry<LernixNSIndexValueTransformer>(QStringLiteral("NSIndexTransformer")),
        entry<GMNSColorToArrayTransformer>(GMNSColorToArrayTransformer::Name),
        entry<GMTestDirectionProbabilityHiddenTransformer>(
            QStringLiteral("GMTestDirectionProbabilityHiddenTransformer")),
        entry<GMTrainingTypeIsMCQTransformer>(QStringLiteral("GMTrainingTypeIsMCQTransformer")),
    };
    return transformers;
}

// #T turns the argument into text, so GM_CLASS_ENTRY(GMIsEmpty) becomes
// entry<GMIsEmpty>(QStringLiteral("GMIsEmpty")). Renaming a class listed this way therefore also
// renames its registration.
#define GM_CLASS_ENTRY(T) entry<T>(QStringLiteral(#T))

// Bindings that name a transformer by its class find it under the class name.
const std::vector<std::pair<QString, Maker>> &classNamedTransformers()
{
    static const std::vector<std::pair<QString, Maker>> transformers = {
        GM_CLASS_ENTRY(GMWordCountLabelValueTransformer),
        GM_CLASS_ENTRY(GMIsCountOne),
        GM_CLASS_ENTRY(GMIsEmpty),
        GM_CLASS_ENTRY(GMStringNotEmpty),
        GM_CLASS_ENTRY(GMSyncProgressStateToEnabledValueTransformer),
        GM_CLASS_ENTRY(GMWordCanPlaySourceAudio),
        GM_CLASS_ENTRY(GMWordCanPlayTargetAudio),
        GM_CLASS_ENTRY(GMWordCanShowImage),
        GM_CLASS_ENTRY(GMWordCanNotShowImage),
        GM_CLASS_ENTRY(GMWordCanPlayVideo),
        GM_CLASS_ENTRY(GMWordCanNotPlayVideo),
    };
    return transformers;
}

#undef GM_CLASS_ENTRY

} // namespace

void GMRegisterNamedValueTransformers()
{
    // Each make() call yields its own instance, so running this function again would register new
    // objects, not the earlier ones.
    for (const auto &[name, make] : namedTransformers())
        GMValueTransformer::setValueTransformer(make(), name);
    for (const auto &[name, make] : classNamedTransformers())
        GMValueTransformer::setValueTransformer(make(), name);
}

QStringList GMNamedValueTransformerNames()
{
    QStringList names;
    for (const auto &named : namedTransformers())
        names << named.first;
    return names;
}

QStringList GMClassNamedValueTransformerNames()
{
    QStringList names;
    for (const auto &named : classNamedTransformers())
        names << named.first;
    return names;
}
