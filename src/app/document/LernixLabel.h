#pragma once

#include <QImage>
#include <QString>

class GMDocumentLabels;

// One entry of the label list: -1 the flagged words, 0 none, 1 to 9 a label.
class LernixLabel
{
public:
    LernixLabel(GMDocumentLabels *labels, int index) : m_labels(labels), m_index(index) {}

    int index() const { return m_index; }
    QImage image() const;
    QString name() const;

private:
    GMDocumentLabels *m_labels;
    int m_index;
};
