/*
 * Chooses the conversion by the QVariant's type. Bytes go through the typed stream decoder and
 * lists are read as device RGB numbers; on the way back, GMColor and QColor both end in
 * arrayFromRGBAComponents.
 */
#include "foundation/color/GMNSColorToArrayTransformer.h"

#include "foundation/color/ColorExtensions.h"
#include "foundation/color/GMColor.h"
#include "foundation/color/TypedStreamColorDecoder.h"
#include "foundation/log/GMLog.h"

const QString GMNSColorToArrayTransformer::Name = QStringLiteral("NSColorToArrayTransformer");

QVariant GMNSColorToArrayTransformer::transformedValue(const QVariant &value) const
{
    // The decoder gets no error object here, so damaged bytes and bytes holding another kind of
    // object both end as an empty QVariant.
    if (value.metaType().id() == QMetaType::QByteArray) {
        const GMColor color = GMColorFromTypedStreamData(value.toByteArray());
        return color.isValid() ? QVariant::fromValue(color) : QVariant();
    }
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        const QVariantList components = value.toList();
        // Entries after the fourth are ignored. One that cannot be converted counts as 0, because
        // toFloat is called without its ok flag.
        if (components.size() < 4)
            return {};
        return QVariant::fromValue(GMColor::deviceRGB(components.at(0).toFloat(), components.at(1).toFloat(),
                                                      components.at(2).toFloat(),
                                                      components.at(3).toFloat()));
    }
    return {};
}

QVariant GMNSColorToArrayTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<GMColor>())
        return arrayFromRGBAComponents(value.value<GMColor>());
    if (value.metaType().id() == QMetaType::QColor)
        return arrayFromRGBAComponents(GMColor::fromQColor(value.value<QColor>()));
    GMLog::plain(QStringLiteral("[error] GMNSColorToArrayTransformer can not transform back: class %1")
                     .arg(QString::fromLatin1(value.metaType().isValid() ? value.typeName() : "nil")));
    return {};
}
