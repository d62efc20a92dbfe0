#include "shell/NamedValueTransformers.h"

#include "archive/LernixNSIndexValueTransformer.h"
#include "document/GMTestDirectionProbabilityHiddenTransformer.h"
#include "document/GMTrainingTypeIsMCQTransformer.h"
#include "foundation/GMNSColorToArrayTransformer.h"
#include "foundation/TimerDurationTransformer.h"
#include "kit/EnabledTextColorTransformer.h"
#include "kit/LXInputFontSizeTransformer.h"
#include "kit/LXSearchFontSizeTransformer.h"
#include "kit/LXSizeTransformer.h"
#include "kit/LXWritingDirectionToAlignmentTransformer.h"
#include "kit/PercentTransformer.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Maker = std::function<std::shared_ptr<GMValueTransformer>()>;

template <typename T> std::pair<QString, Maker> entry(const QString &name)
{
    return {name, [] { return std::make_shared<T>(); }};
}

const std::vector<std::pair<QString, Maker>> &namedTransformers()
{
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

} // namespace

void GMRegisterNamedValueTransformers()
{
    for (const auto &[name, make] : namedTransformers())
        GMValueTransformer::setValueTransformer(make(), name);
}

QStringList GMNamedValueTransformerNames()
{
    QStringList names;
    for (const auto &named : namedTransformers())
        names << named.first;
    return names;
}
