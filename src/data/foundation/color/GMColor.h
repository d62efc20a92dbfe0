#pragma once

#include <QColor>
#include <QMetaType>
#include <array>

// A colour with its colour space and components as stored: device or calibrated RGB
// (four components) or white (two). Qt's QColor keeps neither the space nor exact
// components, and stored colours, JSON and hex texts depend on both.
class GMColor
{
public:
    enum Space { Invalid, DeviceRGB, CalibratedRGB, DeviceWhite, CalibratedWhite };

    GMColor() = default;
    static GMColor deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static GMColor calibratedRGB(double red, double green, double blue, double alpha = 1.0);
    static GMColor deviceWhite(double white, double alpha = 1.0);
    static GMColor calibratedWhite(double white, double alpha = 1.0);
    static GMColor fromQColor(const QColor &color);

    bool isValid() const { return m_space != Invalid; }
    Space space() const { return m_space; }
    bool isWhite() const { return m_space == DeviceWhite || m_space == CalibratedWhite; }
    // 4 for RGB (red, green, blue, alpha), 2 for white (white, alpha), 0 when invalid.
    int numberOfComponents() const;
    double component(int index) const { return m_components[index]; }

    // The colour in an RGB space; white w becomes (w, w, w). Linux has no colour matching,
    // so device and calibrated RGB hold the same values.
    GMColor toRGB(Space rgbSpace = DeviceRGB) const;
    double redComponent() const { return toRGB().m_components[0]; }
    double greenComponent() const { return toRGB().m_components[1]; }
    double blueComponent() const { return toRGB().m_components[2]; }
    double alphaComponent() const { return isWhite() ? m_components[1] : m_components[3]; }

    QColor toQColor() const;
    QString description() const;

    bool operator==(const GMColor &other) const;
    bool operator!=(const GMColor &other) const { return !(*this == other); }

private:
    GMColor(Space space, std::array<double, 4> components) : m_space(space), m_components(components) {}

    Space m_space = Invalid;
    std::array<double, 4> m_components{};
};

Q_DECLARE_METATYPE(GMColor)
