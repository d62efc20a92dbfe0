#pragma once

#include "foundation/values/PresetCodes.h"
#include "training/windows/LernixSlideshowController.h"
#include "training/windows/LernixTesterWindowController.h"

#include <QObject>
#include <QPointer>
#include <memory>

class GMMainWindowController;
class GMPreset;

// The main window's side of a written test: takes the words the document's selected preset
// picks from its selected pages, begins the test or resumes the paused one, and lets the tester
// go when the test is over; a slideshow preset shows its words as a slideshow.
class LernixTestStarter : public QObject, public LernixTesterHost
{
    Q_OBJECT

public:
    explicit LernixTestStarter(GMMainWindowController *controller);
    ~LernixTestStarter() override;

    // Every main window from now on starts its written tests through a starter of its own.
    static void install();
    static LernixTestStarter *starterForWindow(GMMainWindowController *controller);

    // False when nothing started: another kind of test, or no word to test (the user is told).
    bool startTestWithPreset(GMPreset *preset);
    bool canResumeTest() const { return m_tester != nullptr; }
    bool testIsRunning() const { return m_tester && m_tester->isRunning(); }
    LernixTesterWindowController *tester() const { return m_tester.get(); }

    // The slideshow of the window's document: the words given, or none to be told so.
    void startSlideshow(const QList<GMWord *> &words, GMPreset *preset);
    LernixSlideshowController *slideshow() const { return m_slideshow; }

    QWidget *testerMainWindow() const override;
    void canResumeTestDidChange() override;
    void testPanelDidClose() override;
    void testDidFinish() override;
    // Edit in a paused test: the window's word list shows the word in its page.
    void revealWordsInPages(const QList<GMWord *> &words) override;
    bool slideshowWithWords(const QList<GMWord *> &words, GMPreset *preset,
                            std::function<void()> then) override;

signals:
    void canResumeTestChanged();

private:
    QPointer<GMMainWindowController> m_controller;
    std::unique_ptr<LernixTesterWindowController> m_tester;
    QPointer<LernixSlideshowController> m_slideshow;
};
