#pragma once

#include "kit/GMAlertPresenter.h"

#include <QStringList>

// Answers every alert at once with its first button, keeping the informative texts it was shown.
class FirstButtonPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.informativeText);
        if (completion)
            completion(GMAlertFirstButtonReturn);
    }
    QStringList shown;
};
