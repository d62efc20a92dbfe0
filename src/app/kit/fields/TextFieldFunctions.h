#pragma once

// What the word fields of the kit share: they give the keyboard back with the application's
// focus, and their context menus end with the speech items.

#include <QApplication>
#include <QString>
#include <functional>

class QMenu;
class QObject;

// A focused word field gives the keyboard back while the application is inactive or quits.
template <typename Field> void followApplicationFocus(Field *field)
{
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, field,
                     [field](Qt::ApplicationState state) {
                         if (!field->hasFocus())
                             return;
                         if (state == Qt::ApplicationActive)
                             field->selectInputSourceForLanguage();
                         else
                             field->resetInputSource();
                     });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, field, &Field::resetInputSource);
}

// Appends the speech items to a field's standard menu, after a separator when it has items.
QMenu *withSpeechItems(QMenu *menu, QObject *field, std::function<QString()> text);
