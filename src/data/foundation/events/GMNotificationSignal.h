#pragma once

#include "foundation/events/GMNotificationCenter.h"

#include <QObject>

// The one adapter from a named notification to a Qt signal, for a view that connects to
// signals: every matching post emits posted() exactly once, on the posting thread. The data
// library itself posts notifications only; this is where a widget picks them up.
class GMNotificationSignal : public QObject
{
    Q_OBJECT

public:
    // A null sender matches every sender.
    GMNotificationSignal(const QString &name, const QObject *sender, QObject *parent = nullptr);

signals:
    void posted(QObject *sender, const QVariantMap &userInfo);
};
