#pragma once

#include "document/LernixLabel.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class GMData;

// The nine labels of a document as its settings name and colour them ("Labels": entries of
// "Title" and "ColorData"), with their pictures drawn once until the colours change.
class GMDocumentLabels
{
public:
    explicit GMDocumentLabels(GMData *data) : m_data(data) {}
    GMData *data() const { return m_data; }

    // Invalid when the document has no entry for the label.
    QColor colorForLabel(int label) const;
    QString stringForLabel(int label) const;
    // 16 x 12: a rounded swatch of the colour; null without a colour.
    QImage imageForLabel(int label);
    // 16 x 16 points: a rounded square of the colour, with the flag over it when flagged; drawn
    // with that many pixels to the point, so that it stays sharp on a screen of that scale.
    QImage imageForLabel(int label, bool flagged, qreal devicePixelRatio = 1.0);
    void labelColorsDidChange();
    // Titles are read anew each time.
    void labelTitlesDidChange() {}
    // The eleven entries -1, 0, 1, ..., 9, made once.
    QList<LernixLabel *> labels();

    static QImage flaggedImage(qreal devicePixelRatio = 1.0);

private:
    std::optional<QVariantMap> entry(int label) const;

    GMData *m_data;
    QHash<QString, QImage> m_cache;
    std::vector<std::unique_ptr<LernixLabel>> m_labels;
};
