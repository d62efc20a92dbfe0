#pragma once

#include <QWidget>

class GMPreferenceBindings;

// The Training pane: how answers are compared, when a word counts as learned, what follows a
// test with wrong answers, the test window and the slideshow.
class GMTrainingPreferencesPane : public QWidget
{
    Q_OBJECT

public:
    explicit GMTrainingPreferencesPane(GMPreferenceBindings *bindings, QWidget *parent = nullptr);
};
