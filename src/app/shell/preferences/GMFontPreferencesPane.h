#pragma once

#include <QWidget>

class GMPreferenceBindings;
class LernixFontNameField;
class QLabel;

// The Font pane: for source, target and comment, the font of the word list and editors, the
// size in tests and the writing direction; a caption names the current document's own font.
// Open documents take a new font at once.
class GMFontPreferencesPane : public QWidget
{
    Q_OBJECT

public:
    explicit GMFontPreferencesPane(GMPreferenceBindings *bindings, QWidget *parent = nullptr);

    // The captions read the current document's settings again.
    void refreshCaptions();
    // With Alt held the fields' buttons reset to the system font, and say so.
    void setAlternateHeld(bool held);

private:
    QLabel *m_captions[3] = {};
    LernixFontNameField *m_fields[3] = {};
};
