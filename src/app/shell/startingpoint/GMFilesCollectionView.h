#pragma once

#include <QListView>

// The cards of the library's documents. Return or Enter opens the selected document; every
// other key does what it does in a list.
class GMFilesCollectionView : public QListView
{
    Q_OBJECT

public:
    static constexpr int kCardWidth = 246;
    static constexpr int kCardHeight = 200;

    explicit GMFilesCollectionView(QWidget *parent = nullptr);

signals:
    void openSelectedDocument();
    void deleteSelectedDocument();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
