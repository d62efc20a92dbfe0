#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

class GMUserDefaults;

// The size of the system's small label font, in points: tags and comments on cards scale it.
inline constexpr double kLernixLabelFontSize = 10;

// Which sides of a card a picture or a comment goes on ("cardDisplayImages",
// "cardDisplayComments").
enum class LernixCardSideMask { None = 0, Front = 1, Back = 2, Both = 3 };

// What a card shows as its tag ("cardDisplayTag").
enum class LernixCardTag { None = 0, DocumentName = 1, PageTitle = 2, Both = 3 };

// The card printing settings as one snapshot of the user defaults, so that the layout and the
// drawing read one consistent set and tests can give any set without touching preferences.
struct LernixCardSettings
{
    int paperSides = 2;
    // e raised to "cardTextSize", in single precision.
    float fontSizeFactor = 2.7182817f;
    QSizeF cardSize{241, 153};
    // "cardFlipDirection" 1: a card is turned over about its horizontal axis.
    bool flipVertically = false;
    bool displayFrames = true;
    QColor textColor = Qt::black;
    QColor backgroundColor = Qt::white;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    int displayImages = 1;
    int displayComments = 0;
    double imageFraction = 0.5;
    int displayTag = 0;
    double tagFraction = 0.5;
    double commentSize = 1.0;
    QString commentFontFamilyName;

    static LernixCardSettings fromDefaults(const GMUserDefaults &defaults);
    // The factor of a "cardTextSize" value.
    static float fontSizeFactorForTextSize(double textSize);
};

// A colour kept in the user defaults in the older archive form; invalid when the key holds
// none.
QColor LernixColorFromDefaults(const GMUserDefaults &defaults, const QString &key);
void LernixSetColorInDefaults(GMUserDefaults &defaults, const QColor &color, const QString &key);
