/*
 * Checks how a language gets its voice and speaks with it, against a fixed list of voices, a
 * synthesizer that only writes down what it is told, and a presenter that answers alerts at once.
 * All three are installed process-wide by init before each test or data row and taken out by
 * cleanup, so the tests share nothing but these fixtures. A typical test makes a language in a
 * fresh model stack, calls one voice or speech function, then compares the log, the buttons
 * offered and the identifier stored in the language afterwards.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/LanguageSpeechFunctions.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/media/VoiceFunctions.h"
#include "model/GMLanguage.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace {

// Voices in the engine's order: a British voice before the American ones, and one without a
// gender that no menu may show.
QList<GMVoice> machineVoices()
{
    // Daniel standing first is what makes the searches for "en" and "en_US" expect daniel, and
    // what puts his name on the button of the alert; moving him changes those rows.
    return {
        {QStringLiteral("daniel"), QStringLiteral("Daniel"), QLocale(QStringLiteral("en_GB")), GMVoice::Male},
        {QStringLiteral("bubbles"), QStringLiteral("Bubbles"), QLocale(QStringLiteral("en_US")),
         GMVoice::NoGender},
        {QStringLiteral("alex"), QStringLiteral("Alex"), QLocale(QStringLiteral("en_US")), GMVoice::Male},
        {QStringLiteral("amelie"), QStringLiteral("Amélie"), QLocale(QStringLiteral("fr_FR")),
         GMVoice::Female},
        {QStringLiteral("samantha"), QStringLiteral("Samantha"), QLocale(QStringLiteral("en_US")),
         GMVoice::Female},
    };
}

// Keeps speech and stops in one list, so that a test compares their order as well as their
// content. Speech with a voice is logged as "alex: hello", speech without one as the bare text,
// which tells the two calls apart.
class SpokenLog : public GMSpeechSynthesizer
{
public:
    void startSpeaking(const QString &text) override { spoken.append(text); }
    void startSpeakingWithVoice(const QString &text, const QString &voice) override
    {
        spoken.append(voice + QStringLiteral(": ") + text);
    }
    void stopSpeaking() override { spoken.append(QStringLiteral("stop")); }
    QStringList spoken;
};

// Answers each alert with a button of its title, keeping the titles it was offered.
class ChoosingPresenter : public GMAlertPresenter
{
public:
    // Has to equal a button title exactly. For a title that was not offered indexOf gives -1, and
    // the completion gets a code one below that of the first button.
    QString answer;
    QList<QStringList> offered;
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        offered.append(alert.buttonTitles);
        // The completion runs before this method returns, so callers can check the outcome without
        // an event loop. With "Open Preferences", "Select Voice 'Daniel'" and "Cancel" offered,
        // the answer "Cancel" has index 2 and yields GMAlertFirstButtonReturn + 2.
        completion(GMAlertFirstButtonReturn + int(alert.buttonTitles.indexOf(answer)));
    }
};

// Writes the menu as text, one line per item: disabled items in square brackets, item data in
// angle brackets, and an item with empty text as "---" whatever its state or data.
QString menuDump(const QComboBox &popUp)
{
    // A combo box has a QStandardItemModel unless it is given another model; with another kind the
    // cast would yield null and the loop would fail on it.
    const auto *model = qobject_cast<const QStandardItemModel *>(popUp.model());
    QStringList lines;
    for (int index = 0; index < popUp.count(); ++index) {
        const bool enabled = model->item(index)->flags() & Qt::ItemIsEnabled;
        const QString text = popUp.itemText(index);
        const QVariant object = popUp.itemData(index);
        lines << (text.isEmpty()
                      ? QStringLiteral("---")
                      : (enabled ? text : QStringLiteral("[%1]").arg(text)) +
                            (object.isValid() ? QStringLiteral(" <%1>").arg(object.toString()) : QString()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The voices a language may speak with: the menu that chooses one, the search of a voice for
// a code, and speaking with the question when a language has no voice.
class TestLanguageVoices : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModelStack> m_stack;
    // Borrowed: the synthesizer belongs to GMSpeechSynthesizer once init has moved it there, so
    // this pointer is good only between init and cleanup.
    SpokenLog *m_speech = nullptr;
    ChoosingPresenter m_presenter;

    // The language is made in the context of m_stack and must not be used after cleanup. Leaving
    // out the voice stores an empty identifier, the state of a language for which none was chosen.
    GMLanguage *language(const QString &name, const QString &code, const QString &voice = {})
    {
        GMLanguage *made = GMLanguage::eventuallyAddLanguage(name, m_stack->ctx());
        made->setLanguageCode(code);
        made->setVoiceIdentifier(voice);
        return made;
    }

private slots:
    void init()
    {
        // The list is filtered before it is installed, so the lookups below see four of the five
        // voices, without Bubbles.
        GMSetAvailableVoices(GMUsableVoices(machineVoices()));
        m_stack = std::make_unique<ModelStack>();
        auto speech = std::make_unique<SpokenLog>();
        // The raw pointer is taken before the move, which leaves the local unique_ptr empty.
        m_speech = speech.get();
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::move(speech));
        // A fresh value drops the answer and the offers of the previous row, while the address
        // handed out on the next line stays the same.
        m_presenter = ChoosingPresenter();
        GMAlertPresenter::setShared(&m_presenter);
    }

    void cleanup()
    {
        GMAlertPresenter::setShared(nullptr);
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(nullptr);
        m_speech = nullptr;
        m_stack.reset();
        // No list at all, as opposed to an empty list, which would stand for a machine without
        // voices.
        GMSetAvailableVoices(std::nullopt);
    }

    void theMenuGroupsVoicesUnderTheirLanguage()
    {
        QComboBox popUp;
        GMFillVoicePopUp(&popUp, GMVoiceMenuItems(GMAvailableVoices()));
        // Both American voices come under one heading although Amélie stands between them in the
        // list. The headings are disabled, so that they cannot be chosen as a voice.
        QCOMPARE(menuDump(popUp), QStringLiteral("No Voice\n"
                                                 "Default Voice <-->\n"
                                                 "---\n"
                                                 "[English (United Kingdom)]\n"
                                                 "    Daniel <daniel>\n"
                                                 "[English (United States)]\n"
                                                 "    Alex <alex>\n"
                                                 "    Samantha <samantha>\n"
                                                 "[French (France)]\n"
                                                 "    Amélie <amelie>"));
        QCOMPARE(GMVoicePopUpIndex(&popUp, QString()), 0);
        QCOMPARE(GMVoicePopUpIndex(&popUp, QStringLiteral("--")), 1);
        // Indexes count headings and the separator too: Samantha is at 7, after the two fixed
        // items, the separator, two headings, Daniel and Alex.
        QCOMPARE(popUp.itemText(GMVoicePopUpIndex(&popUp, QStringLiteral("samantha"))),
                 QStringLiteral("    Samantha"));
        // The voice without a gender, and one of another machine, have no item.
        QCOMPARE(GMVoicePopUpIndex(&popUp, QStringLiteral("bubbles")), -1);
        QCOMPARE(GMVoicePopUpIndex(&popUp, QStringLiteral("com.apple.voice.compact.en-US.Samantha")), -1);
    }

    // When no voice has a gender, dropping those without one would leave an empty menu, so the
    // filter has to keep all five.
    void anEngineThatTellsNoGenderKeepsItsVoices()
    {
        QList<GMVoice> voices = machineVoices();
        for (GMVoice &voice : voices)
            voice.gender = GMVoice::NoGender;
        QCOMPARE(GMUsableVoices(voices).size(), voices.size());
    }

    void aCodeFindsTheFirstVoiceOfItsLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("voice");
        QTest::newRow("two letters") << "en"
                                     << "daniel";
        // The region is not a condition: daniel is a British voice and is still the answer for
        // en_US, because he comes first among the English ones.
        QTest::newRow("with a region") << "en_US"
                                       << "daniel";
        QTest::newRow("French") << "fr"
                                << "amelie";
        QTest::newRow("none of it") << "de"
                                    << "";
        QTest::newRow("no code") << ""
                                 << "";
    }

    void aCodeFindsTheFirstVoiceOfItsLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, voice);
        const GMVoice *found = GMVoiceForLanguage(code);
        // A search without result returns null, which becomes an empty string here so that the
        // rows can state it as "".
        QCOMPARE(found ? found->identifier : QString(), voice);
    }

    void findingAVoiceKeepsOneAlreadyStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("none") << ""
                              << "amelie";
        QTest::newRow("of this machine") << "amelie"
                                         << "amelie";
        // The identifier is unknown here and amelie would suit the code, yet it stays: only an
        // empty identifier is filled in.
        QTest::newRow("of another machine") << "com.apple.speech.Thomas"
                                            << "com.apple.speech.Thomas";
        QTest::newRow("default voice") << "--"
                                       << "--";
    }

    void findingAVoiceKeepsOneAlreadyStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, afterwards);
        GMLanguage *french = language(QStringLiteral("French"), QStringLiteral("fr"), stored);
        GMFindVoice(french);
        QCOMPARE(french->voiceIdentifier(), afterwards);
    }

    void aLanguageSpeaksWithItsVoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<QString>("storedAfterwards");
        QTest::newRow("its voice") << "alex"
                                   << "" << QStringList() << QStringList{"stop", "alex: hello"} << "alex";
        // The marker "--" is resolved at the time of speaking, here to daniel by way of the code
        // "en", and is not overwritten by the voice found.
        QTest::newRow("default voice: the first of its code")
            << "--"
            << "" << QStringList() << QStringList{"stop", "daniel: hello"} << "--";
        // The button shows the voice's name, Daniel, but taking it stores the identifier, daniel.
        const QStringList offered{"Open Preferences", "Select Voice 'Daniel'", "Cancel"};
        QTest::newRow("none, the voice offered taken")
            << ""
            << "Select Voice 'Daniel'" << offered << QStringList{"stop", "daniel: hello"} << "daniel";
        QTest::newRow("none, cancelled") << ""
                                         << "Cancel" << offered << QStringList() << "";
        QTest::newRow("another machine's, cancelled: it stays")
            << "com.apple.speech.Alex"
            << "Cancel" << offered << QStringList() << "com.apple.speech.Alex";
    }

    void aLanguageSpeaksWithItsVoice()
    {
        QFETCH(QString, stored);
        QFETCH(QString, answer);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, spoken);
        QFETCH(QString, storedAfterwards);
        GMLanguage *english = language(QStringLiteral("English"), QStringLiteral("en"), stored);
        m_presenter.answer = answer;
        GMSpeakInLanguage(QStringLiteral("hello"), english, nullptr, {});
        // Using value(0) gives an empty list when no alert was shown, which is what the first two
        // rows expect; at(0) would fail there.
        QCOMPARE(m_presenter.offered.value(0), buttons);
        QCOMPARE(m_speech->spoken, spoken);
        QCOMPARE(english->voiceIdentifier(), storedAfterwards);
    }

    void aLanguageWithoutVoiceOfItsCodeIsOfferedNoVoice()
    {
        GMLanguage *german = language(QStringLiteral("German"), QStringLiteral("de"));
        bool opened = false;
        m_presenter.answer = QStringLiteral("Open Preferences");
        // The callback can capture a local by reference because the presenter answers before
        // GMSpeakInLanguage returns. Choosing the preferences leaves the log empty, without even a
        // stop.
        GMSpeakInLanguage(QStringLiteral("Hallo"), german, nullptr, [&] { opened = true; });
        QCOMPARE(m_presenter.offered.value(0), (QStringList{"Open Preferences", "Cancel"}));
        QVERIFY(opened);
        QVERIFY(m_speech->spoken.isEmpty());
    }

    // The stop is sent before the first speech as well, when nothing is being spoken yet.
    void speakingTwiceStopsTheFirstSpeech()
    {
        GMLanguage *english =
            language(QStringLiteral("English"), QStringLiteral("en"), QStringLiteral("alex"));
        GMSpeakInLanguage(QStringLiteral("one"), english, nullptr, {});
        GMSpeakInLanguage(QStringLiteral("two"), english, nullptr, {});
        QCOMPARE(m_speech->spoken, (QStringList{"stop", "alex: one", "stop", "alex: two"}));
    }

    void canSpeakOnlyWithAVoiceOfThisMachine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canSpeak");
        QTest::newRow("its voice") << "English" << true;
        // A French voice is installed, but the stored one is not, and no substitute is considered.
        QTest::newRow("another machine's") << "French" << false;
        QTest::newRow("no voice") << "German" << false;
        QTest::newRow("no such language") << "Klingon" << false;
    }

    void canSpeakOnlyWithAVoiceOfThisMachine()
    {
        QFETCH(QString, name);
        QFETCH(bool, canSpeak);
        // All three languages are made for each row, so the lookup has to pick by name; Klingon is
        // the one that was never added.
        language(QStringLiteral("English"), QStringLiteral("en"), QStringLiteral("samantha"));
        language(QStringLiteral("French"), QStringLiteral("fr"), QStringLiteral("com.apple.speech.Thomas"));
        language(QStringLiteral("German"), QStringLiteral("de"));
        QCOMPARE(GMCanSpeakInLanguage(name, m_stack->ctx()), canSpeak);
    }

    void theVoiceNameIsThatOfThisMachinesVoice()
    {
        QCOMPARE(GMVoiceNameOfLanguage(
                     language(QStringLiteral("French"), QStringLiteral("fr"), QStringLiteral("amelie"))),
                 QStringLiteral("Amélie"));
        // The identifier "x" names no installed voice, so the name is empty and the identifier
        // itself is not shown in its place.
        QCOMPARE(GMVoiceNameOfLanguage(
                     language(QStringLiteral("German"), QStringLiteral("de"), QStringLiteral("x"))),
                 QString());
    }
};

GM_TEST_MAIN(TestLanguageVoices)
#include "TestLanguageVoices.moc"
