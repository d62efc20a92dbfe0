/*
 * Keeps a colour as a colour space with four numbers, and converts it between spaces and to and
 * from QColor. The RGB spaces use the numbers as red, green, blue and alpha; the white spaces use
 * the first two as white and alpha and leave the others at 0. numberOfComponents tells how many of
 * them count, alpha included.
 */
#include "foundation/color/GMColor.h"

GMColor GMColor::deviceRGB(double red, double green, double blue, double alpha)
{
    return GMColor(DeviceRGB, {red, green, blue, alpha});
}

GMColor GMColor::calibratedRGB(double red, double green, double blue, double alpha)
{
    return GMColor(CalibratedRGB, {red, green, blue, alpha});
}

GMColor GMColor::deviceWhite(double white, double alpha)
{
    return GMColor(DeviceWhite, {white, alpha, 0, 0});
}

GMColor GMColor::calibratedWhite(double white, double alpha)
{
    return GMColor(CalibratedWhite, {white, alpha, 0, 0});
}

GMColor GMColor::fromQColor(const QColor &color)
{
    if (!color.isValid())
        return {};
    // A colour held as HSV or CMYK is turned into RGB first.
    const QColor rgb = color.toRgb();
    return deviceRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

int GMColor::numberOfComponents() const
{
    switch (m_space) {
    case DeviceRGB:
    case CalibratedRGB:
        return 4;
    case DeviceWhite:
    case CalibratedWhite:
        return 2;
    case Invalid:
        break;
    }
    return 0;
}

// An RGB colour only gets the new space; its numbers are not converted. The argument has to be one
// of the RGB spaces, since four components are stored under it.
GMColor GMColor::toRGB(Space rgbSpace) const
{
    if (!isValid())
        return {};
    if (isWhite())
        return GMColor(rgbSpace, {m_components[0], m_components[0], m_components[0], m_components[1]});
    return GMColor(rgbSpace, m_components);
}

// The space is not handed on, so a calibrated colour that goes through here and back through
// fromQColor returns as device RGB.
QColor GMColor::toQColor() const
{
    if (!isValid())
        return {};
    const GMColor rgb = toRGB();
    return QColor::fromRgbF(float(rgb.m_components[0]), float(rgb.m_components[1]),
                            float(rgb.m_components[2]), float(rgb.m_components[3]));
}

// Half-strength green with full red reads "DeviceRGB 1 0.5 0 1".
QString GMColor::description() const
{
    switch (m_space) {
    case DeviceRGB:
    case CalibratedRGB:
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(m_space == DeviceRGB ? QStringLiteral("DeviceRGB") : QStringLiteral("CalibratedRGB"))
            .arg(m_components[0])
            .arg(m_components[1])
            .arg(m_components[2])
            .arg(m_components[3]);
    case DeviceWhite:
    case CalibratedWhite:
        return QStringLiteral("%1 %2 %3")
            .arg(m_space == DeviceWhite ? QStringLiteral("DeviceWhite") : QStringLiteral("CalibratedWhite"))
            .arg(m_components[0])
            .arg(m_components[1]);
    case Invalid:
        break;
    }
    return QStringLiteral("(no colour)");
}

bool GMColor::operator==(const GMColor &other) const
{
    // The same look in another space is not equal: device white 1 differs from device RGB 1, 1, 1.
    if (m_space != other.m_space)
        return false;
    // Compared exactly, without a tolerance. Two invalid colours are equal, as the loop then has
    // nothing to compare.
    for (int i = 0; i < numberOfComponents(); ++i) {
        if (m_components[i] != other.m_components[i])
            return false;
    }
    return true;
}
