#pragma once

#include "app/training/TrainingSessionSupport.h"
#include "document/LernixDocument.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "shell/DefaultSettingsFunctions.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixResultView.h"
#include "training/windows/LernixTesterWindowController.h"

#include <QPushButton>
#include <QTest>

// Half a second per look at the clock: no press is a rebound of the one before. Each user of
// it in its own hour, since the rebound guard is shared by all testers.
class WindowSessionClock
{
public:
    WindowSessionClock()
    {
        static int sessions = 0;
        m_now = m_now.addSecs(3600 * ++sessions);
        GMClock::setSource([this] {
            m_now = m_now.addMSecs(500);
            return m_now;
        });
    }
    ~WindowSessionClock() { GMClock::reset(); }
    WindowSessionClock(const WindowSessionClock &) = delete;
    WindowSessionClock &operator=(const WindowSessionClock &) = delete;

private:
    QDateTime m_now = QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
};

// Alerts answered with their first button and kept for the test to read.
class RecordingAlertPresenter : public GMAlertPresenter
{
public:
    RecordingAlertPresenter() { GMAlertPresenter::setShared(this); }
    ~RecordingAlertPresenter() override { GMAlertPresenter::setShared(nullptr); }
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        alerts.append(alert);
        completion(GMAlertFirstButtonReturn);
    }
    QList<GMAlert> alerts;
};

// A library in a store file, opened as a library document the way the program opens one.
struct WindowLibrary : TrainingLibrary
{
    std::unique_ptr<LernixDocument> document;

    WindowLibrary()
    {
        TrainingLibrary::document->setSourceLanguage(QStringLiteral("English"));
        TrainingLibrary::document->setTargetLanguage(QStringLiteral("German"));
        GMRegisterDefaultSettings(GMUserDefaults::standardUserDefaults());
        settings->setSettingsFromUserDefaults();
        settings->setBool(true, QStringLiteral("dimTestBackground"));
    }
    ~WindowLibrary()
    {
        LernixDocument::setCurrentDocument(nullptr);
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
    }

    GMData *data() const { return TrainingLibrary::document; }

    void open()
    {
        save();
        LernixDocument::setLibraryContext(stack->ctx());
        document = std::make_unique<LernixDocument>();
        document->setAutosaveDelay(0);
        GMError error;
        QVERIFY2(document->readFromURL(data()->objectID().URIRepresentation(), kLernixNativeType, &error),
                 qPrintable(error.description()));
        LernixDocument::setCurrentDocument(document.get());
    }

    void reopenStore()
    {
        LernixDocument::setCurrentDocument(nullptr);
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
        reopen();
    }

    // "source right/wrong" of every word, in order.
    QStringList counters() const
    {
        QStringList seen;
        for (const GMWord *word : words)
            seen.append(
                QStringLiteral("%1 %2/%3").arg(word->sourceWord()).arg(word->right()).arg(word->wrong()));
        return seen;
    }
};

// The result panel as the user reads it, one slice a line; Finish then ends the test.
inline QString finishFromResult(LernixTesterWindowController &controller)
{
    LernixResultPanel *result = nullptr;
    if (!QTest::qWaitFor([&] { return (result = controller.resultPanel()) && result->isVisible(); }))
        return QStringLiteral("no result panel");
    QStringList lines;
    for (const LernixResultView::Result &slice : result->resultView()->results())
        lines << QStringLiteral("%1: %2").arg(slice.title).arg(slice.value);
    QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return controller.isFinished(); }))
        lines << QStringLiteral("not finished");
    return lines.join(QLatin1Char('\n'));
}
