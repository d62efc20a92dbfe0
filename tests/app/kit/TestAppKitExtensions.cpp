/*
 * Checks small interface helpers one by one: widget searches, window moves, split view state,
 * alerts, value transformers, the font field, the selectable card, menus, actions and speech. Most
 * tests build a few widgets, call a helper and compare the result; the helper classes at the top
 * record calls for them. Alerts are tested both with a presenter that answers at once and as real
 * message boxes. The shared presenter, the random source and the default voice outlast a single
 * test, so the first two are put back right after use. The sound server has to be running before
 * the speech test.
 */
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "app/WidgetScreenshots.h"
#include "document/GMTestDirectionProbabilityHiddenTransformer.h"
#include "document/GMTrainingTypeIsMCQTransformer.h"
#include "foundation/log/GMError.h"
#include "foundation/values/GMRandom.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/MenuExtensions.h"
#include "kit/ViewExtensions.h"
#include "kit/controls/LernixSelectableView.h"
#include "kit/fields/LernixFontNameField.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/transformers/EnabledTextColorTransformer.h"
#include "kit/transformers/LXInputFontSizeTransformer.h"
#include "kit/transformers/LXSearchFontSizeTransformer.h"
#include "kit/transformers/LXSizeTransformer.h"
#include "kit/transformers/LXWritingDirectionToAlignmentTransformer.h"
#include "kit/transformers/PercentTransformer.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QVoice>

namespace {

// Answers every alert at once with a fixed button, noting what was asked.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    explicit AnsweringPresenter(int response) : m_response(response) {}
    // Calls completion before returning, so checkDeletion has finished by the time the test goes
    // on. The completion must not be empty here: calling an empty std::function throws.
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

// Offers one label of each kind the menu must cope with: 0 without an icon, 1 and 2 with names, 3
// and up as unnamed, and 5 with no text at all.
class Labels : public GMLabelProvider
{
public:
    QString stringForLabel(int label) const override
    {
        if (label == 0)
            return QStringLiteral("None");
        // A null string, to show that a label without text still gets its menu item.
        if (label == 5)
            return {};
        return label <= 2 ? QStringLiteral("Label %1").arg(label)
                          : QStringLiteral("Unnamed Label %1").arg(label);
    }
    QIcon imageForLabel(int label) const override
    {
        // A null icon; the other labels get a plain red one, so the menu test can tell the two
        // apart.
        if (label == 0)
            return {};
        QPixmap pixmap(16, 12);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
};

// Target for actions that are looked up by slot name. It is a widget so that it can also stand as
// a parent in the responder chain.
class Receiver : public QWidget
{
    Q_OBJECT

public:
    QList<int> labels;
    int contentCalls = 0;

public slots:
    // The sender has to be a QAction whose data holds the label number, since the cast is used
    // directly.
    void setWordLabel(QObject *sender) { labels.append(qobject_cast<QAction *>(sender)->data().toInt()); }
    void makeContentFirstResponder() { ++contentCalls; }
};

// Notes every position a window is moved to.
class MoveRecorder : public QObject
{
public:
    QList<QPoint> positions;
    // Returning false lets each event go on to the window, so recording does not change how it
    // moves.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            positions.append(static_cast<QMoveEvent *>(event)->pos());
        return false;
    }
};

} // namespace

// Answers the card's double click, as the start window's document list does.
class CollectionList : public QWidget, public LernixCollectionItemViewDoubleClickHandler
{
    Q_OBJECT

public:
    int doubleClicks = 0;
    // The object named by the last double click, which lets the test check that it is the card and
    // not one of the widgets around it.
    QObject *sender = nullptr;

    void collectionItemViewDoubleClick(QObject *from) override
    {
        ++doubleClicks;
        sender = from;
    }
};

class TestAppKitExtensions : public QObject
{
    Q_OBJECT

    // Speech plays through it.
    GMTestSoundServer m_soundServer;

private slots:
    // Qt Test runs this before the first test, and a failure here keeps the other tests from
    // running.
    void initTestCase() { QVERIFY(m_soundServer.start()); }

    // The tree is root with box, button and laterLabel, and deepLabel inside box. The two kinds of
    // search differ in depth: one goes through the whole tree, the other looks at direct children
    // only.
    void subviewSearches()
    {
        QWidget root;
        auto *box = new QWidget(&root);
        auto *deepLabel = new QLabel(box);
        auto *button = new QPushButton(&root);
        auto *laterLabel = new QLabel(&root);
        // The search begins with the widget itself, so asking for a QWidget returns the root.
        QCOMPARE(subviewOfClass<QWidget>(&root), &root);
        // Depth first: the label inside the first child comes before the later direct label.
        QCOMPARE(subviewOfClass<QLabel>(&root), deepLabel);
        // Only direct children count here, so deepLabel is passed over and the later label is
        // found.
        QCOMPARE(kzFirstSubviewWithClass<QLabel>(&root), laterLabel);
        // The button is a sibling of box, not its child, so the search does not find it.
        QCOMPARE(kzFirstSubviewWithClass<QPushButton>(box), nullptr);
        // The way up starts at the parent. A label is a QWidget too, so starting at the label
        // itself would have returned deepLabel.
        QCOMPARE(kzFirstSuperviewWithClass<QWidget>(deepLabel), box);
        QCOMPARE(kzFirstSuperviewWithClass<QPushButton>(deepLabel), nullptr);
        Q_UNUSED(button);

        box->setObjectName(QStringLiteral("same"));
        laterLabel->setObjectName(QStringLiteral("same"));
        deepLabel->setObjectName(QStringLiteral("deep"));
        const auto byIdentifier = dictionaryWithSubviewsByIdentifier(&root);
        // Two direct children share the name "same" and the later one wins. The nested "deep" and
        // the unnamed button are not in the map, which leaves one entry.
        QCOMPARE(byIdentifier.size(), 1);
        QCOMPARE(byIdentifier.value(QStringLiteral("same")), laterLabel);
    }

    void contentSizeKeepsTheChosenCorner()
    {
        QWidget window;
        // Top at 200 and height 150 put the bottom edge at 350. The flag decides which edge stays
        // when the height changes.
        window.setGeometry(100, 200, 300, 150);
        setContentSize(&window, QSize(320, 100), true);
        QCOMPARE(window.pos(), QPoint(100, 200));
        QCOMPARE(window.size(), QSize(320, 100));
        // Without the flag the bottom-left corner stays.
        setContentSize(&window, QSize(320, 160), false);
        // The first resize left the window at y 200 with height 100, so its bottom is at 300.
        // Growing to 160 with that edge fixed gives 300 - 160 = 140.
        QCOMPARE(window.pos(), QPoint(100, 140));
    }

    // Feeds the shake a fixed list of numbers and reads the window's position after each step. The
    // callback that decides whether to go on also does the measuring, because it is asked between
    // the steps.
    void shakeAlternatesAndEndsWhereItStarted()
    {
        QWidget window;
        window.move(300, 120);
        MoveRecorder recorder;
        window.installEventFilter(&recorder);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken after the window is exposed, since showing it may still move it.
        const QPoint origin = window.pos();
        const QList<int> numbers{0, 13, 27, 5, 100, 41};
        int next = 0;
        QList<int> offsets;
        QObject::connect(&window, &QObject::destroyed, [] {});
        shake(
            &window, [&] { return numbers.at(next++); },
            [&] {
                // Before the first draw there is no step to measure, hence the test on next.
                if (next > 0)
                    offsets.append(window.pos().x() - origin.x());
                // Stops once the list is used up; another draw would read past its end.
                return next < numbers.size();
            });
        // rand() % 14 + 1 with the sign flipping after every step.
        QCOMPARE(offsets, (QList<int>{1, -14, 14, -6, 3, -14}));
        QCOMPARE(window.pos(), origin);
    }

    // Calls shake without callbacks and counts how often the shared source is asked.
    void shakeUsesTheSharedRandomSource()
    {
        QWidget window;
        window.move(50, 50);
        const QPoint origin = window.pos();
        int draws = 0;
        GMRandom::setSource([&] { return ++draws; });
        shake(&window);
        // The source holds a reference to the local draws, so it has to be replaced before this
        // test returns and before a failing check can leave early.
        GMRandom::reset();
        QVERIFY(draws > 0);
        QCOMPARE(window.pos(), origin);
    }

    // Saves the state of a three-part splitter, restores it with a list that is too short, then
    // with a complete one.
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
        // The sizes add up to 590 of the 600 pixels, which leaves room for the two handles.
        splitter.setSizes({100, 200, 290});

        // The leading :: is needed because this test has the same name and would hide the
        // function.
        QVariantMap state = ::splitViewState(&splitter);
        const QVariantList sizes = state.value(QStringLiteral("SubviewSizes")).toList();
        QCOMPARE(sizes.size(), 3);
        QCOMPARE(sizes.at(0).toFloat(), 100.0f);
        QCOMPARE(state.value(QStringLiteral("SubviewsCollapsed")).toList(),
                 (QVariantList{false, false, false}));

        // Fewer sizes than subviews change only the first subviews.
        const QList<int> before = splitter.sizes();
        // Moves 40 pixels from the middle to the left, so the sum stays the same and the splitter
        // has nothing to redistribute. The third part gets no size and should not change.
        setSplitViewState(
            &splitter,
            {{QStringLiteral("SubviewSizes"), QVariantList{float(before[0] + 40), float(before[1] - 40)}},
             {QStringLiteral("SubviewsCollapsed"), QVariantList{false, false, true}}});
        QCOMPARE(splitter.sizes(), (QList<int>{before[0] + 40, before[1] - 40, before[2]}));
        // The list marks the third part as collapsed, but without a size for it that flag is not
        // applied either.
        QVERIFY(!right->isHidden());

        // Now there are three sizes for three parts, and the same collapsed flags take effect.
        setSplitViewState(&splitter,
                          {{QStringLiteral("SubviewSizes"), QVariantList{150.0f, 200.0f, 240.0f}},
                           {QStringLiteral("SubviewsCollapsed"), QVariantList{false, false, true}}});
        QVERIFY(right->isHidden());
        state = ::splitViewState(&splitter);
        QCOMPARE(state.value(QStringLiteral("SubviewsCollapsed")).toList(),
                 (QVariantList{false, false, true}));
    }

    // The first button is the delete button and the second is Cancel, so the two return values are
    // the two ways the alert can end.
    void checkDeletionRunsOnlyWhenNotCancelled_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("runs");
        QTest::newRow("delete") << int(GMAlertFirstButtonReturn) << true;
        QTest::newRow("cancel") << int(GMAlertSecondButtonReturn) << false;
    }

    // The presenter answers inside checkDeletion, so ran already holds the outcome when the call
    // returns. The recorded alert then shows how the question was put.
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
        // Done before the checks: a failing QCOMPARE returns from the test at once and would leave
        // the shared pointer aimed at a presenter that no longer exists.
        GMAlertPresenter::setShared(nullptr);
        QCOMPARE(ran, runs);
        QCOMPARE(presenter.asked.size(), 1);
        const GMAlert alert = presenter.asked.first();
        QCOMPARE(alert.style, GMAlert::Warning);
        QCOMPARE(alert.messageText, QStringLiteral("Confirm Deletion"));
        QCOMPARE(alert.informativeText, QStringLiteral("Really delete 3 words?"));
        QCOMPARE(alert.buttonTitles, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
        // The view is passed on as it was given; checkDeletion does not replace it with its
        // window.
        QCOMPARE(presenter.windows.first(), view);
    }

    // No presenter is set here, so the question appears as a real message box attached to the
    // window.
    void standardAlertIsASheetThatCancelsOnEscape()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool ran = false;
        checkDeletion(&window, QStringLiteral("Really delete 1 words?"), QStringLiteral("Delete"),
                      [&] { ran = true; });
        // findChild succeeds only because the box is a child of the window; the same search later
        // tells when it has gone.
        QMessageBox *box = window.findChild<QMessageBox *>();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QTRY_VERIFY(box->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
        // The box does not have to vanish within the key press, so the check repeats until it is
        // gone and only then looks at ran.
        QTRY_VERIFY(!window.findChild<QMessageBox *>());
        QVERIFY(!ran);
    }

    // Shows where each part of an error goes: the caller's message as the text, the error's
    // sentence below it, and domain and code only in the details.
    void errorAlertShowsTheMessageAndASentence()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const GMError error(QStringLiteral("NSCocoaErrorDomain"), 640,
                            QStringLiteral("There is not enough space on the disk."));
        // The empty completion is allowed with the shared standard presenter: closing the box
        // below goes through without anyone waiting for the answer.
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
        // qt_msgbox_label is the object name QMessageBox gives its own text label. Finding it lets
        // the test check the font the user sees, not only the property.
        const auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(message);
        QCOMPARE(message->text(), box->text());
        QVERIFY(message->font().bold());
        QCOMPARE(box->informativeText(), QStringLiteral("There is not enough space on the disk."));
        QVERIFY(box->detailedText().contains(QStringLiteral("Code=640")));
        QVERIFY(!box->informativeText().contains(QStringLiteral("Domain")));
        QVERIFY(GMSaveScreenshotsAtScales(box, QStringLiteral("error-alert")));
        // Closes the box from the code; it is then removed from the window as after a key press.
        box->done(0);
        QTRY_VERIFY(!window.findChild<QMessageBox *>());
    }

    // One table serves several transformers, and the first column picks which one runs. An
    // expected float is compared with a tolerance, other values exactly, so the type written here
    // matters.
    void valueTransformers_data()
    {
        QTest::addColumn<QString>("transformer");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("percent") << "percent" << QVariant(0.25) << QVariant(25.0f);
        // What is not a number has no percentage, so the result is an invalid value and not 0.
        QTest::newRow("percent of a date") << "percent" << QVariant(QDate(2020, 1, 1)) << QVariant();
        QTest::newRow("percent typed back") << "percent back" << QVariant("30") << QVariant(0.3f);
        QTest::newRow("search font capped") << "search" << QVariant(24) << QVariant(13.0f);
        QTest::newRow("search font kept") << "search" << QVariant(11) << QVariant(11.0f);
        // The search font size differs from the percentage here: a value that is not a number
        // comes back unchanged.
        QTest::newRow("search font of no number") << "search" << QVariant("groß") << QVariant("groß");
        QTest::newRow("input font capped") << "input" << QVariant(100) << QVariant(72.0f);
        QTest::newRow("right to left") << "direction" << QVariant(1) << QVariant(1);
        QTest::newRow("left to right") << "direction" << QVariant(0) << QVariant(0);
        // Only 1 gives 1; the natural direction -1 and an absent value both end up as 0, like left
        // to right.
        QTest::newRow("natural") << "direction" << QVariant(-1) << QVariant(0);
        QTest::newRow("no direction") << "direction" << QVariant() << QVariant(0);
        QTest::newRow("random direction hides") << "probability" << QVariant(2) << QVariant(true);
        QTest::newRow("one direction shows") << "probability" << QVariant(0) << QVariant(false);
        QTest::newRow("multiple choice") << "mcq" << QVariant(1) << QVariant(true);
        QTest::newRow("written") << "mcq" << QVariant(0) << QVariant(false);
    }

    void valueTransformers()
    {
        QFETCH(QString, transformer);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QVariant result;
        if (transformer == QLatin1String("percent"))
            result = PercentTransformer().transformedValue(value);
        else if (transformer == QLatin1String("percent back"))
            result = PercentTransformer().reverseTransformedValue(value);
        else if (transformer == QLatin1String("search"))
            result = LXSearchFontSizeTransformer().transformedValue(value);
        else if (transformer == QLatin1String("input"))
            result = LXInputFontSizeTransformer().transformedValue(value);
        else if (transformer == QLatin1String("direction"))
            result = LXWritingDirectionToAlignmentTransformer().transformedValue(value);
        else if (transformer == QLatin1String("probability"))
            result = GMTestDirectionProbabilityHiddenTransformer().transformedValue(value);
        else
            result = GMTrainingTypeIsMCQTransformer().transformedValue(value);
        // Results such as 0.3f cannot be held exactly, so they may differ by less than 0.00001.
        // The message prints the value, which a bare QVERIFY would not show.
        if (expected.metaType().id() == QMetaType::Float)
            QVERIFY2(qAbs(result.toFloat() - expected.toFloat()) < 1e-5f, qPrintable(result.toString()));
        else
            QCOMPARE(result, expected);
    }

    // 72 points are one inch: 2.54 cm or 25.4 mm. Points are shown without decimals, so 72.4
    // becomes "72", and an unknown unit leaves the number unscaled with two decimals.
    void sizeTransformerFollowsTheUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QVariant>("points");
        QTest::addColumn<QString>("shown");
        QTest::newRow("centimetres") << 0 << QVariant(72) << "2.54";
        QTest::newRow("millimetres") << 3 << QVariant(72) << "25.4";
        QTest::newRow("points") << 2 << QVariant(72.4) << "72";
        QTest::newRow("other unit") << 7 << QVariant(10) << "10.00";
    }

    void sizeTransformerFollowsTheUnit()
    {
        QFETCH(int, unit);
        QFETCH(QVariant, points);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        GMUserDefaults defaults(folder.filePath(QStringLiteral("size.defaults")));
        // The unit comes from the defaults handed to the transformer, so it is stored before the
        // transformer is used.
        defaults.setInteger(unit, QStringLiteral("sizeUnit"));
        const LXSizeTransformer size(&defaults);
        QCOMPARE(size.transformedValue(points).toString(), shown);
        // The way back accepts a text with its unit. 2.54 is already rounded, so the result only
        // has to lie within 0.1 of 72 points.
        if (unit == 0)
            QVERIFY(qAbs(size.reverseTransformedValue(QStringLiteral("2.54 cm")).toFloat() - 72.0f) < 0.1f);
        QVERIFY(!size.transformedValue(QVariant(QDate(2020, 1, 1))).isValid());
    }

    // true gives the palette's active text colour and false the disabled one. An absent value
    // counts as enabled, so text without a bound state is not greyed.
    void enabledTextColour()
    {
        const EnabledTextColorTransformer colour;
        const QPalette palette = QApplication::palette();
        QCOMPARE(colour.transformedValue(true).value<QColor>(),
                 palette.color(QPalette::Active, QPalette::WindowText));
        QCOMPARE(colour.transformedValue(false).value<QColor>(),
                 palette.color(QPalette::Disabled, QPalette::WindowText));
        QCOMPARE(colour.transformedValue(QVariant()).value<QColor>(),
                 palette.color(QPalette::Active, QPalette::WindowText));
    }

    // changeFont is static and reports whether a field took the font. It is tried before the
    // window is shown, while it is shown and after it is hidden; only the middle call succeeds.
    void fontFieldTakesTheChosenFontOnlyWhileShown()
    {
        QWidget window;
        auto *field = new LernixFontNameField(&window);
        QVERIFY(!LernixFontNameField::changeFont(QFont(QStringLiteral("Serif"), 20)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(field->setButton(), Qt::LeftButton);
        // The font dialog is created as a child of the window, which is how the test finds it.
        QFontDialog *panel = window.findChild<QFontDialog *>();
        QVERIFY(panel);
        QFont chosen(QStringLiteral("Serif"));
        chosen.setPointSizeF(20);
        QVERIFY(LernixFontNameField::changeFont(chosen));
        QCOMPARE(field->currentFont().pointSizeF(), 20.0);
        panel->reject();
        window.hide();
        QVERIFY(!LernixFontNameField::changeFont(QFont(QStringLiteral("Sans"), 9)));
        // Still 20 and not 9: the refused font left the field as it was.
        QCOMPARE(field->currentFont().pointSizeF(), 20.0);
    }

    void fontFieldResetsWithAlt()
    {
        QWidget window;
        auto *field = new LernixFontNameField(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts from a size of 30, so that a reset which did nothing would be noticed.
        field->setCurrentFont(QFont(QStringLiteral("Serif"), 30));
        QTest::mouseClick(field->setButton(), Qt::LeftButton, Qt::AltModifier);
        // With Alt held, the same button resets to the system font and does not open the dialog.
        QVERIFY(!window.findChild<QFontDialog *>());
        const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QCOMPARE(field->currentFont().family(), system.family());
        QCOMPARE(field->currentFont().pointSizeF(), system.pointSizeF());
    }

    // The handler is not the card's direct parent. A holder stands between them, so the card has
    // to look further up for a widget that takes its double clicks.
    void selectableCardSendsDoubleClicks()
    {
        CollectionList list;
        auto *holder = new QWidget(&list);
        auto *card = new LernixSelectableView(holder);
        auto *title = new QLabel(QStringLiteral("Vokabeln"), card);
        card->resize(120, 80);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // A click on the title is the card's: it passes through the label.
        QVERIFY(title->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
        // A single click must not be reported as a double one.
        QCOMPARE(list.doubleClicks, 0);
        QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
        QCOMPARE(list.doubleClicks, 1);
        QCOMPARE(list.sender, card);

        card->setSelected(true);
        QVERIFY(card->isSelected());
        // The selection shows around the card.
        const QImage selected = card->grab().toImage();
        card->setSelected(false);
        const QImage plain = card->grab().toImage();
        // The point lies 2 pixels from the left edge and halfway down the 80 pixels of height,
        // where the selection is drawn. Only a difference is checked, so the colour may change.
        QVERIFY(selected.pixel(2, 40) != plain.pixel(2, 40));
    }

    void addItemWithTitle()
    {
        QMenu menu;
        Receiver receiver;
        // A null title makes no item, returns null and leaves the menu empty.
        QCOMPARE(::addItemWithTitle(&menu, QString(), &receiver, "setWordLabel"), nullptr);
        QVERIFY(menu.actions().isEmpty());
        QAction *item = ::addItemWithTitle(&menu, QStringLiteral("Label"), &receiver, "setWordLabel",
                                           QKeySequence(QStringLiteral("Ctrl+L")));
        QVERIFY(item);
        QCOMPARE(menu.actions(), QList<QAction *>{item});
        QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        // The item keeps the name of its action, so it can be read back later.
        QCOMPARE(actionOfItem(item), QByteArray("setWordLabel"));
        // The receiver reads the number from the item's data, so it has to be set before the
        // trigger.
        item->setData(4);
        item->trigger();
        QCOMPARE(receiver.labels, QList<int>{4});
        // An empty title is still a title.
        QVERIFY(::addItemWithTitle(&menu, QLatin1String(""), &receiver, "setWordLabel"));
    }

    // Checks the menu twice: without a target, where the items carry only text, icon and number,
    // and with a target, where choosing one calls setWordLabel.
    void labelMenu()
    {
        Labels labels;
        const auto plain = GMLabelMenu(labels);
        QCOMPARE(plain->title(), QString());
        const auto items = plain->actions();
        QCOMPARE(items.size(), 10);
        QStringList titles;
        for (int i = 0; i < items.size(); ++i) {
            // The data is the label's number and equals the position, so labels 0 to 9 fill the
            // ten items.
            QCOMPARE(items.at(i)->data().toInt(), i);
            QVERIFY(actionOfItem(items.at(i)).isEmpty());
            QVERIFY(items.at(i)->shortcut().isEmpty());
            titles.append(items.at(i)->text());
        }
        QCOMPARE(titles.at(0), QStringLiteral("None"));
        QCOMPARE(titles.at(1), QStringLiteral("Label 1"));
        QCOMPARE(titles.at(3), QStringLiteral("Unnamed Label 3"));
        // The label without text keeps its place; leaving it out would shift the items after it.
        QCOMPARE(titles.at(5), QString());
        QVERIFY(items.at(0)->icon().isNull());
        QVERIFY(!items.at(1)->icon().isNull());

        Receiver receiver;
        const auto targeted = GMLabelMenuWithTarget(labels, &receiver);
        targeted->actions().at(7)->trigger();
        QCOMPARE(receiver.labels, QList<int>{7});
    }

    // Without a target, the action travels from the sender through its parents. The plain inner
    // widget has no such slot, so the window above it answers.
    void actionWithoutTargetGoesUpTheResponderChain()
    {
        Receiver window;
        auto *inner = new QWidget(&window);
        auto *sender = new QPushButton(inner);
        QVERIFY(sendAction("makeContentFirstResponder", nullptr, sender));
        QCOMPARE(window.contentCalls, 1);
        // When no widget on the way has the slot, the call returns false and nothing runs.
        QVERIFY(!sendAction("noSuchAction", nullptr, sender));
    }

    // The synthesizer is shared and follows the default voice: asking again returns the same
    // object, and setting the same voice again does not replace it.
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
        // The rest needs the name of a voice that is installed; without one the test ends here and
        // still passes.
        if (voices.isEmpty())
            return;
        const QString voice = voices.last().name();
        GMSpeechSynthesizer::setDefaultVoice(voice);
        GMSpeechSynthesizer *second = GMSpeechSynthesizer::commonSpeechSynthesizer();
        QCOMPARE(second->voiceIdentifier(), voice);
        // Repeats the check with a real voice, since the first round used a name the system does
        // not know.
        GMSpeechSynthesizer::setDefaultVoice(voice);
        QCOMPARE(GMSpeechSynthesizer::commonSpeechSynthesizer(), second);
    }
};

// Receiver, CollectionList and the test class carry Q_OBJECT in this .cpp, so moc's output has to
// be included after them.
GM_TEST_MAIN(TestAppKitExtensions)
#include "TestAppKitExtensions.moc"
