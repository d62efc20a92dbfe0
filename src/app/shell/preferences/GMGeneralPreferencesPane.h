#pragma once

#include <QWidget>

class GMPreferenceBindings;
struct LernixPreferencesServices;

// The General pane: the starting point, the companion server, the word search, the export
// and the printed lists.
class GMGeneralPreferencesPane : public QWidget
{
    Q_OBJECT

public:
    GMGeneralPreferencesPane(GMPreferenceBindings *bindings, const LernixPreferencesServices &services,
                             QWidget *parent = nullptr);
};
