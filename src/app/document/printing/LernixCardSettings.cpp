/*
 * Turns stored user defaults into a plain LernixCardSettings value, and converts colours to and
 * from their stored form. Layout and drawing work from that copy, so a later change to the
 * defaults reaches them only through a new snapshot. Most numbers are passed on as they are
 * stored; the limits on margins and font sizes are applied when a card is drawn.
 */
#include "document/printing/LernixCardSettings.h"

#include "foundation/color/ColorExtensions.h"
#include "foundation/color/TypedStreamColorEncoder.h"
#include "foundation/values/GMUserDefaults.h"

#include <cmath>

QColor LernixColorFromDefaults(const GMUserDefaults &defaults, const QString &key)
{
    const GMColor color = colorFromJson(defaults.objectForKey(key));
    // A stored value that yields no valid GMColor comes back as an invalid QColor, which callers
    // have to test for, as fromDefaults does.
    return color.isValid() ? color.toQColor() : QColor();
}

void LernixSetColorInDefaults(GMUserDefaults &defaults, const QColor &color, const QString &key)
{
    // An invalid colour clears the setting instead of being archived.
    if (!color.isValid()) {
        defaults.removeObjectForKey(key);
        return;
    }
    defaults.setObject(GMTypedStreamDataFromColor(GMColor::fromQColor(color)), key);
}

float LernixCardSettings::fontSizeFactorForTextSize(double textSize)
{
    // A text size of 0 gives factor 1, 0.5 about 1.65 and 1 about 2.72. Negative sizes give a
    // factor below 1, which adjustStringWithCardFontSizeFactor treats as no enlargement.
    return std::exp(float(textSize));
}

LernixCardSettings LernixCardSettings::fromDefaults(const GMUserDefaults &defaults)
{
    // Every field is assigned below, so the initial values in the struct are no fallback for an
    // absent key: what the defaults return for it is used.
    LernixCardSettings settings;
    // Any stored value but 1 means two sides, which keeps paperSides to 1 or 2.
    settings.paperSides = defaults.integerForKey(QStringLiteral("cardPaperSides")) == 1 ? 1 : 2;
    settings.fontSizeFactor = fontSizeFactorForTextSize(defaults.floatForKey(QStringLiteral("cardTextSize")));
    settings.cardSize = QSizeF(defaults.floatForKey(QStringLiteral("cardWidth")),
                               defaults.floatForKey(QStringLiteral("cardHeight")));
    settings.flipVertically = defaults.integerForKey(QStringLiteral("cardFlipDirection")) == 1;
    settings.displayFrames = defaults.boolForKey(QStringLiteral("cardDisplayFrames"));
    const QColor text = LernixColorFromDefaults(defaults, QStringLiteral("cardTextColor"));
    const QColor background = LernixColorFromDefaults(defaults, QStringLiteral("cardBackgroundColor"));
    // Black on white stands in for colours that are absent or unreadable, so the drawing code
    // never gets an invalid colour from here.
    settings.textColor = text.isValid() ? text : QColor(Qt::black);
    settings.backgroundColor = background.isValid() ? background : QColor(Qt::white);
    settings.leftMargin = defaults.floatForKey(QStringLiteral("cardLeftMargin"));
    settings.rightMargin = defaults.floatForKey(QStringLiteral("cardRightMargin"));
    settings.topMargin = defaults.floatForKey(QStringLiteral("cardTopMargin"));
    settings.bottomMargin = defaults.floatForKey(QStringLiteral("cardBottomMargin"));
    settings.displayImages = int(defaults.integerForKey(QStringLiteral("cardDisplayImages")));
    settings.displayComments = int(defaults.integerForKey(QStringLiteral("cardDisplayComments")));
    settings.imageFraction = defaults.floatForKey(QStringLiteral("cardImageFraction"));
    settings.displayTag = int(defaults.integerForKey(QStringLiteral("cardDisplayTag")));
    settings.tagFraction = defaults.floatForKey(QStringLiteral("cardTagFraction"));
    settings.commentSize = defaults.floatForKey(QStringLiteral("cardCommentSize"));
    settings.commentFontFamilyName = defaults.stringForKey(QStringLiteral("commentFontFamilyName"));
    return settings;
}
