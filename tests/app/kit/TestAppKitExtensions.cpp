#include "GMTestMain.h"
#include "foundation/GMError.h"
#include "foundation/GMRandom.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMSpeechSynthesizer.h"
#include "kit/MenuExtensions.h"
#include "kit/ViewExtensions.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTextToSpeech>
#include <QVoice>

namespace {

// Answers every alert at once with a fixed button, noting what was asked.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    explicit AnsweringPresenter(int response) : m_response(response) {}
    void beginSheetModal(const GMAlert &alert, QWidget *window, std::function<void(int)> completion) override
    {
        asked.append(alert);
        windows.append(window);
        completion(m_response);
    }
    QList<GMAlert> asked;
    QList<QWidget *> windows;

private:
    int m_response;
};

class Labels : public GMLabelProvider
{
public:
    QString stringForLabel(int label) const override
    {
        if (label == 0)
            return QStringLiteral("None");
        if (label == 5)
            return {};
        return label <= 2 ? QStringLiteral("Label %1").arg(label)
                          : QStringLiteral("Unnamed Label %1").arg(label);
    }
    QIcon imageForLabel(int label) const override
    {
        if (label == 0)
            return {};
        QPixmap pixmap(16, 12);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
};

class Receiver : public QWidget
{
    Q_OBJECT

public:
    QList<int> labels;
    int contentCalls = 0;

public slots:
    void setWordLabel(QObject *sender) { labels.append(qobject_cast<QAction *>(sender)->data().toInt()); }
    void makeContentFirstResponder() { ++contentCalls; }
};

// Notes every position a window is moved to.
class MoveRecorder : public QObject
{
public:
    QList<QPoint> positions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            positions.append(static_cast<QMoveEvent *>(event)->pos());
        return false;
    }
};

} // namespace

class TestAppKitExtensions : public QObject
{
    Q_OBJECT

private slots:
    void subviewSearches()
    {
        QWidget root;
        auto *box = new QWidget(&root);
        auto *deepLabel = new QLabel(box);
        auto *button = new QPushButton(&root);
        auto *laterLabel = new QLabel(&root);
        QCOMPARE(subviewOfClass<QWidget>(&root), &root);
        // Depth first: the label inside the first child comes before the later direct label.
        QCOMPARE(subviewOfClass<QLabel>(&root), deepLabel);
        QCOMPARE(kzFirstSubviewWithClass<QLabel>(&root), laterLabel);
        QCOMPARE(kzFirstSubviewWithClass<QPushButton>(box), nullptr);
        QCOMPARE(kzFirstSuperviewWithClass<QWidget>(deepLabel), box);
        QCOMPARE(kzFirstSuperviewWithClass<QPushButton>(deepLabel), nullptr);
        Q_UNUSED(button);

        box->setObjectName(QStringLiteral("same"));
        laterLabel->setObjectName(QStringLiteral("same"));
        deepLabel->setObjectName(QStringLiteral("deep"));
        const auto byIdentifier = dictionaryWithSubviewsByIdentifier(&root);
        QCOMPARE(byIdentifier.size(), 1);
        QCOMPARE(byIdentifier.value(QStringLiteral("same")), laterLabel);
    }

    void contentSizeKeepsTheChosenCorner()
    {
        QWidget window;
        window.setGeometry(100, 200, 300, 150);
        setContentSize(&window, QSize(320, 100), true);
        QCOMPARE(window.pos(), QPoint(100, 200));
        QCOMPARE(window.size(), QSize(320, 100));
        // Without the flag the bottom-left corner stays.
        setContentSize(&window, QSize(320, 160), false);
        QCOMPARE(window.pos(), QPoint(100, 140));
    }

    void shakeAlternatesAndEndsWhereItStarted()
    {
        QWidget window;
        window.move(300, 120);
        MoveRecorder recorder;
        window.installEventFilter(&recorder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint origin = window.pos();
        const QList<int> numbers{0, 13, 27, 5, 100, 41};
        int next = 0;
        QList<int> offsets;
        QObject::connect(&window, &QObject::destroyed, [] {});
        shake(
            &window, [&] { return numbers.at(next++); },
            [&] {
                if (next > 0)
                    offsets.append(window.pos().x() - origin.x());
                return next < numbers.size();
            });
        // rand() % 14 + 1 with the sign flipping after every step.
        QCOMPARE(offsets, (QList<int>{1, -14, 14, -6, 3, -14}));
        QCOMPARE(window.pos(), origin);
    }

    void shakeUsesTheSharedRandomSource()
    {
        QWidget window;
        window.move(50, 50);
        const QPoint origin = window.pos();
        int draws = 0;
        GMRandom::setSource([&] { return ++draws; });
        shake(&window);
        GMRandom::reset();
        QVERIFY(draws > 0);
        QCOMPARE(window.pos(), origin);
    }

    void splitViewState()
    {
        QSplitter splitter(Qt::Horizontal);
        auto *left = new QWidget;
        auto *middle = new QWidget;
        auto *right = new QWidget;
        splitter.addWidget(left);
        splitter.addWidget(middle);
        splitter.addWidget(right);
        splitter.resize(600, 200);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        splitter.setSizes({100, 200, 290});

        QVariantMap state = ::splitViewState(&splitter);
        const QVariantList sizes = state.value(QStringLiteral("SubviewSizes")).toList();
        QCOMPARE(sizes.size(), 3);
        QCOMPARE(sizes.at(0).toFloat(), 100.0f);
        QCOMPARE(state.value(QStringLiteral("SubviewsCollapsed")).toList(),
                 (QVariantList{false, false, false}));

        // Fewer sizes than subviews change only the first subviews.
        const QList<int> before = splitter.sizes();
        setSplitViewState(
            &splitter,
            {{QStringLiteral("SubviewSizes"), QVariantList{float(before[0] + 40), float(before[1] - 40)}},
             {QStringLiteral("SubviewsCollapsed"), QVariantList{false, false, true}}});
        QCOMPARE(splitter.sizes(), (QList<int>{before[0] + 40, before[1] - 40, before[2]}));
        QVERIFY(!right->isHidden());

        setSplitViewState(&splitter,
                          {{QStringLiteral("SubviewSizes"), QVariantList{150.0f, 200.0f, 240.0f}},
                           {QStringLiteral("SubviewsCollapsed"), QVariantList{false, false, true}}});
        QVERIFY(right->isHidden());
        state = ::splitViewState(&splitter);
        QCOMPARE(state.value(QStringLiteral("SubviewsCollapsed")).toList(),
                 (QVariantList{false, false, true}));
    }

    void checkDeletionRunsOnlyWhenNotCancelled_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("runs");
        QTest::newRow("delete") << int(GMAlertFirstButtonReturn) << true;
        QTest::newRow("cancel") << int(GMAlertSecondButtonReturn) << false;
    }

    void checkDeletionRunsOnlyWhenNotCancelled()
    {
        QFETCH(int, response);
        QFETCH(bool, runs);
        AnsweringPresenter presenter(response);
        GMAlertPresenter::setShared(&presenter);
        QWidget window;
        auto *view = new QWidget(&window);
        bool ran = false;
        checkDeletion(view, QStringLiteral("Really delete 3 words?"), QStringLiteral("Delete"),
                      [&] { ran = true; });
        GMAlertPresenter::setShared(nullptr);
        QCOMPARE(ran, runs);
        QCOMPARE(presenter.asked.size(), 1);
        const GMAlert alert = presenter.asked.first();
        QCOMPARE(alert.style, GMAlert::Warning);
        QCOMPARE(alert.messageText, QStringLiteral("Confirm Deletion"));
        QCOMPARE(alert.informativeText, QStringLiteral("Really delete 3 words?"));
        QCOMPARE(alert.buttonTitles, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
        QCOMPARE(presenter.windows.first(), view);
    }

    void standardAlertIsASheetThatCancelsOnEscape()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool ran = false;
        checkDeletion(&window, QStringLiteral("Really delete 1 words?"), QStringLiteral("Delete"),
                      [&] { ran = true; });
        QMessageBox *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QTRY_VERIFY(box->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QMessageBox *>());
        QVERIFY(!ran);
    }

    void errorAlertShowsTheMessageAndASentence()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const GMError error(QStringLiteral("NSCocoaErrorDomain"), 640,
                            QStringLiteral("There is not enough space on the disk."));
        GMAlertPresenter::shared().beginSheetModal(
            GMAlertForError(QStringLiteral("Your library could not be saved."), error,
                            {QStringLiteral("OK")}),
            &window, {});
        QMessageBox *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // The message is the box's bold text, not its title; the dump waits behind "Show Details".
        QCOMPARE(box->text(), QStringLiteral("Your library could not be saved."));
        QVERIFY(box->windowTitle() != box->text());
        const auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(message);
        QCOMPARE(message->text(), box->text());
        QVERIFY(message->font().bold());
        QCOMPARE(box->informativeText(), QStringLiteral("There is not enough space on the disk."));
        QVERIFY(box->detailedText().contains(QStringLiteral("Code=640")));
        QVERIFY(!box->informativeText().contains(QStringLiteral("Domain")));
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            for (qreal ratio : {1.0, 2.0}) {
                QImage shot(box->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(ratio);
                shot.fill(box->palette().color(QPalette::Window));
                box->render(&shot);
                QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("error-alert@%1x.png").arg(ratio))));
            }
        }
        box->done(0);
        QTRY_VERIFY(!window.findChild<QMessageBox *>());
    }

    void addItemWithTitle()
    {
        QMenu menu;
        Receiver receiver;
        QCOMPARE(::addItemWithTitle(&menu, QString(), &receiver, "setWordLabel"), nullptr);
        QVERIFY(menu.actions().isEmpty());
        QAction *item = ::addItemWithTitle(&menu, QStringLiteral("Label"), &receiver, "setWordLabel",
                                           QKeySequence(QStringLiteral("Ctrl+L")));
        QVERIFY(item);
        QCOMPARE(menu.actions(), QList<QAction *>{item});
        QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        QCOMPARE(actionOfItem(item), QByteArray("setWordLabel"));
        item->setData(4);
        item->trigger();
        QCOMPARE(receiver.labels, QList<int>{4});
        // An empty title is still a title.
        QVERIFY(::addItemWithTitle(&menu, QLatin1String(""), &receiver, "setWordLabel"));
    }

    void labelMenu()
    {
        Labels labels;
        const auto plain = GMLabelMenu(labels);
        QCOMPARE(plain->title(), QString());
        const auto items = plain->actions();
        QCOMPARE(items.size(), 10);
        QStringList titles;
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items.at(i)->data().toInt(), i);
            QVERIFY(actionOfItem(items.at(i)).isEmpty());
            QVERIFY(items.at(i)->shortcut().isEmpty());
            titles.append(items.at(i)->text());
        }
        QCOMPARE(titles.at(0), QStringLiteral("None"));
        QCOMPARE(titles.at(1), QStringLiteral("Label 1"));
        QCOMPARE(titles.at(3), QStringLiteral("Unnamed Label 3"));
        QCOMPARE(titles.at(5), QString());
        QVERIFY(items.at(0)->icon().isNull());
        QVERIFY(!items.at(1)->icon().isNull());

        Receiver receiver;
        const auto targeted = GMLabelMenuWithTarget(labels, &receiver);
        targeted->actions().at(7)->trigger();
        QCOMPARE(receiver.labels, QList<int>{7});
    }

    void actionWithoutTargetGoesUpTheResponderChain()
    {
        Receiver window;
        auto *inner = new QWidget(&window);
        auto *sender = new QPushButton(inner);
        QVERIFY(sendAction("makeContentFirstResponder", nullptr, sender));
        QCOMPARE(window.contentCalls, 1);
        QVERIFY(!sendAction("noSuchAction", nullptr, sender));
    }

    void sharedSpeechSynthesizer()
    {
        if (QTextToSpeech::availableEngines().isEmpty())
            QSKIP("no speech engine installed");
        GMSpeechSynthesizer::setDefaultVoice(QStringLiteral("No Such Voice"));
        GMSpeechSynthesizer *first = GMSpeechSynthesizer::commonSpeechSynthesizer();
        QVERIFY(first);
        // A voice the system lacks gives the system's voice.
        QTextToSpeech systemSpeech;
        QCOMPARE(first->voiceIdentifier(), systemSpeech.voice().name());
        QCOMPARE(GMSpeechSynthesizer::commonSpeechSynthesizer(), first);
        GMSpeechSynthesizer::setDefaultVoice(QStringLiteral("No Such Voice"));
        QCOMPARE(GMSpeechSynthesizer::commonSpeechSynthesizer(), first);

        const auto voices = systemSpeech.availableVoices();
        if (voices.isEmpty())
            return;
        const QString voice = voices.last().name();
        GMSpeechSynthesizer::setDefaultVoice(voice);
        GMSpeechSynthesizer *second = GMSpeechSynthesizer::commonSpeechSynthesizer();
        QCOMPARE(second->voiceIdentifier(), voice);
        GMSpeechSynthesizer::setDefaultVoice(voice);
        QCOMPARE(GMSpeechSynthesizer::commonSpeechSynthesizer(), second);
    }
};

GM_TEST_MAIN(TestAppKitExtensions)
#include "TestAppKitExtensions.moc"
