#pragma once

#include "kit/GMKitDocument.h"

#include <QStyledItemDelegate>
#include <functional>

// The preset list's two-line summary: the preset's icon, its name, a sentence on how it
// tests and the selection criteria. The cell's value is the preset's object identifier,
// looked up in the document its delegate answers.
class PresetCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PresetCell(QObject *parent = nullptr);

    // Answers the document of the list (the table's delegate).
    void setDelegate(std::function<GMKitDocument *()> document) { m_document = std::move(document); }

    // The texts the cell draws, as they read for a preset.
    static QString summaryText(const LernixPresetValues &preset, const GMKitDocument *document);
    static QString criteriaText(const LernixPresetValues &preset);
    static bool hasCriteria(const LernixPresetValues &preset);
    // The pictures of the criteria row: the flag for index 0, label n - 1 for index n.
    // At the device pixel ratio given.
    static QList<QImage> criteriaImages(const LernixPresetValues &preset, const GMKitDocument *document,
                                        qreal devicePixelRatio = 1.0);

    // emphasized: drawn on the selected row of a focused list (white text).
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QVariant &objectValue,
                               bool emphasized) const;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<GMKitDocument *()> m_document;
};
