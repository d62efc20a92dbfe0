/*
 * Builds colours from packed numbers and turns them into and out of lists of four numbers.
 * proxyForJson and colorFromJson form a pair: the list carries no colour space, so a calibrated
 * colour comes back as device RGB. An invalid colour becomes an empty list, which reads back as an
 * invalid colour.
 */
#include "foundation/color/ColorExtensions.h"

#include "foundation/color/TypedStreamColorDecoder.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"

namespace {

double singlePrecision(double value)
{
    return double(float(value));
}

} // namespace

GMColor colorWithHexColor(quint32 hexColor, double alpha)
{
    // Takes one byte and scales it to the range 0 to 1: 0xA0CFA0 with shift 16 gives 0xA0 = 160,
    // and 160 / 255 is about 0.627.
    const auto component = [hexColor](int shift) {
        return double(float((hexColor >> shift) & 0xFF) / 255.0f);
    };
    return GMColor::deviceRGB(component(16), component(8), component(0), alpha);
}

GMColor colorWithWhite(double white, double alpha)
{
    return GMColor::deviceWhite(white, alpha);
}

QVariantList arrayFromRGBAComponents(const GMColor &color)
{
    if (color.numberOfComponents() == 4) {
        return {float(color.component(0)), float(color.component(1)), float(color.component(2)),
                float(color.component(3))};
    }
    // The two components are white and alpha, so alpha is at index 1 here, not 3.
    if (color.numberOfComponents() == 2) {
        const float white = float(color.component(0));
        return {white, white, white, float(color.component(1))};
    }
    GMLog::plain(QStringLiteral("unsupported color space: %1 (%2)")
                     .arg(color.description())
                     .arg(color.numberOfComponents()));
    return {};
}

const GMColor &gmSuccessColor()
{
    static const GMColor color = colorWithHexColor(0xA0CFA0);
    return color;
}

const GMColor &gmFailureColor()
{
    static const GMColor color = colorWithHexColor(0xBB6B6C);
    return color;
}

QVariantList proxyForJson(const GMColor &color)
{
    if (!color.isValid())
        return {};
    // toRGB spreads a white level over red, green and blue, so four components can be read below.
    const GMColor rgb = color.toRGB(GMColor::CalibratedRGB);
    return {float(singlePrecision(rgb.component(0))), float(singlePrecision(rgb.component(1))),
            float(singlePrecision(rgb.component(2))), float(singlePrecision(rgb.component(3)))};
}

GMColor colorFromJson(const QVariant &json)
{
    // typeId() demands an actual GMColor; canConvert() alone would also accept other types with a
    // registered conversion.
    if (json.canConvert<GMColor>() && json.typeId() == qMetaTypeId<GMColor>())
        return json.value<GMColor>();
    if (json.typeId() == QMetaType::QByteArray)
        return GMColorFromTypedStreamData(json.toByteArray());
    if (json.typeId() == QMetaType::QVariantList) {
        const QVariantList components = json.toList();
        if (components.size() != 4)
            return {};
        for (const QVariant &component : components) {
            if (!GMIsNumber(component))
                return {};
        }
        return GMColor::deviceRGB(components[0].toDouble(), components[1].toDouble(),
                                  components[2].toDouble(), components[3].toDouble());
    }
    return {};
}
