/*
 * Keeps the running testers in one function-local list, built on first use, and hands out copies,
 * so a tester may remove itself while a caller walks the list.
 */
#include "shell/GMRunningTesters.h"

namespace {

QList<GMKeyDownHandler *> &testers()
{
    static QList<GMKeyDownHandler *> list;
    return list;
}

} // namespace

void GMRunningTesters::add(GMKeyDownHandler *tester)
{
    if (tester && !testers().contains(tester))
        testers().append(tester);
}

void GMRunningTesters::remove(GMKeyDownHandler *tester)
{
    testers().removeAll(tester);
}

QList<GMKeyDownHandler *> GMRunningTesters::currentTesters()
{
    return testers();
}
