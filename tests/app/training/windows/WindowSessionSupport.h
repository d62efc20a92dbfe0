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

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cmath>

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

// A tone of half a second: 8 kHz, 16-bit mono.
inline QByteArray halfSecondToneWAV()
{
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray data(44 + samples * 2, '\0');
    const auto put32 = [&data](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char((value >> (8 * i)) & 0xff);
    };
    const auto put16 = [&data](int at, quint16 value) {
        data[at] = char(value & 0xff);
        data[at + 1] = char(value >> 8);
    };
    data.replace(0, 4, "RIFF");
    put32(4, quint32(36 + samples * 2));
    data.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    data.replace(36, 4, "data");
    put32(40, quint32(samples * 2));
    for (int i = 0; i < samples; ++i)
        put16(44 + 2 * i, quint16(qint16(8000 * std::sin(i * 0.3))));
    return data;
}

// The result panel as the user reads it, one slice a line; Finish then ends the test.
inline QString finishFromResult(LernixTesterWindowController &controller)
{
    LernixResultPanel *result = nullptr;
    if (!QTest::qWaitFor([&] { return (result = controller.resultPanel()) && result->isVisible(); }))
        return QStringLiteral("no result panel");
    QStringList lines;
    for (const LernixResultView::Result &slice : result->resultView()->results())
        lines << QStringLiteral("%1: %2").arg(slice.title).arg(slice.value);
    // A controller the program owns goes away once its test has ended.
    const QPointer<LernixTesterWindowController> alive(&controller);
    QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !alive || alive->isFinished(); }))
        lines << QStringLiteral("not finished");
    return lines.join(QLatin1Char('\n'));
}
