/*
 * Tests equality, hashing and text access of GMMCQAnswer, a choice made of some content and an
 * optional sound, and of GMMediaReference, which pairs an image with a movie. The content travels
 * in a QVariant and is either styled text made from word markup or a media reference. Both types
 * are put into a QSet, so equal values also have to give equal hashes. The media files come from
 * one stack that belongs to the test object.
 */
#include "GMTestMain.h"
#include "data/model/WordTestSupport.h"

#include "model/history/GMMCQAnswer.h"
#include "model/media/GMMediaReference.h"
#include "text/WordMarkupFunctions.h"

#include <QSet>
#include <QTextDocument>

// Choices of a multiple-choice question compare by what they show and play.
class TestGMMCQAnswer : public QObject
{
    Q_OBJECT

private:
    static QFont fontOfSize(double size)
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        return font;
    }
    // Shared by all slots, so files inserted by one are still there when the next runs; no slot
    // counts on an empty context.
    ModelStack stack;

    // Each call inserts another file, so two calls give two different recordings although neither
    // has any content.
    GMAudioFile *sound() { return GMAudioFile::insertNewObjectInContext(stack.ctx()); }
    // The font size is the same for each text, so two results can differ only through their
    // markup.
    static QVariant styled(const QString &markup)
    {
        return QVariant::fromValue(GMAttributedStringFromWordMarkup(markup, fontOfSize(14), {}));
    }

private slots:
    void answersCompareByContent()
    {
        GMAudioFile *recording = sound();
        GMAudioFile *otherRecording = sound();
        const GMMCQAnswer first(styled(QStringLiteral("**Haus**")), recording);
        const GMMCQAnswer second(styled(QStringLiteral("**Haus**")), recording);
        QVERIFY(first == second);
        // Equal answers have to hash alike, or the set below could keep both and have the size 2.
        QCOMPARE(qHash(first), qHash(second));
        QCOMPARE(QSet<GMMCQAnswer>({first, second}).size(), 1);

        // The sound alone makes a different choice, and so does a missing one. The null is tried
        // on both sides, because either operand may be the one without a sound.
        QVERIFY(first != GMMCQAnswer(styled(QStringLiteral("**Haus**")), otherRecording));
        QVERIFY(first != GMMCQAnswer(styled(QStringLiteral("**Haus**")), nullptr));
        QVERIFY(GMMCQAnswer(styled(QStringLiteral("**Haus**")), nullptr) != first);
        QVERIFY(GMMCQAnswer(styled(QStringLiteral("Haus")), nullptr) ==
                GMMCQAnswer(styled(QStringLiteral("Haus")), nullptr));
        // The same characters in another style are another choice.
        QVERIFY(first != GMMCQAnswer(styled(QStringLiteral("Haus")), recording));
        QVERIFY(GMMCQAnswer(styled(QStringLiteral("Haus")), nullptr) !=
                GMMCQAnswer(styled(QStringLiteral("Hof")), nullptr));
    }

    void noAnswerEqualsNothing()
    {
        // An answer without content equals no other, not even another empty one, so code must not
        // compare with an empty answer to find out whether one is set.
        QVERIFY(GMMCQAnswer() != GMMCQAnswer());
        QVERIFY(GMMCQAnswer(QVariant(), sound()) != GMMCQAnswer(styled(QStringLiteral("x")), nullptr));
    }

    void answerIsNotItsBareText()
    {
        const QVariant text = styled(QStringLiteral("Haus"));
        const GMMCQAnswer answer(text, nullptr);
        // The type inside the QVariant counts: the bare text is not equal even to the answer made
        // from it, while a wrapped answer is compared by its content.
        QVERIFY(!answer.isEqual(text));
        QVERIFY(answer.isEqual(QVariant::fromValue(GMMCQAnswer(styled(QStringLiteral("Haus")), nullptr))));
    }

    void answerSpeaksForItsText()
    {
        const GMMCQAnswer answer(styled(QStringLiteral("_maison_ {#ff0000 rouge}")), nullptr);
        // The marks for style and colour are not counted: "maison rouge" has 6 + 1 + 5 = 12
        // characters.
        QCOMPARE(answer.length(), std::optional<qsizetype>(12));
        QCOMPARE(answer.string(), std::optional<QString>(QStringLiteral("maison rouge")));
        QVERIFY(answer.attributedString());
        const GMMCQAnswer picture(QVariant::fromValue(GMMediaReference()), nullptr);
        // A picture has no text, so its length is missing, which is not the same as a length of 0.
        QVERIFY(!picture.length());
        QVERIFY(!picture.attributedString());
        QVERIFY(
            answer.description().startsWith(QStringLiteral("<GMMCQAnswer sound:(null) answer:maison rouge")));
    }

    void mediaReferences()
    {
        GMImageFile *image = GMImageFile::insertNewObjectInContext(stack.ctx());
        GMImageFile *otherImage = GMImageFile::insertNewObjectInContext(stack.ctx());
        GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(stack.ctx());

        QVERIFY(GMMediaReference(image, nullptr) == GMMediaReference(image, nullptr));
        QCOMPARE(qHash(GMMediaReference(image, nullptr)), qHash(GMMediaReference(image, nullptr)));
        // Image and movie both have to match. The missing movie is tried on either side, as with
        // the sound of an answer.
        QVERIFY(GMMediaReference(image, nullptr) != GMMediaReference(image, movie));
        QVERIFY(GMMediaReference(image, movie) != GMMediaReference(image, nullptr));
        QVERIFY(GMMediaReference(image, nullptr) != GMMediaReference(otherImage, nullptr));
        // Unlike two empty answers, two empty references are equal.
        QVERIFY(GMMediaReference() == GMMediaReference(nullptr, nullptr));
        // Three references go in, but the first two are equal, so two remain.
        QCOMPARE(QSet<GMMediaReference>({GMMediaReference(image, movie), GMMediaReference(image, movie),
                                         GMMediaReference(otherImage, movie)})
                     .size(),
                 2);
        QVERIFY(GMMediaReference(nullptr, movie)
                    .description()
                    .startsWith(QStringLiteral("<GMMediaReference image:(null) movie:x-coredata://")));

        // A picture choice wrapped with its recording.
        GMAudioFile *recording = sound();
        const GMMCQAnswer first(QVariant::fromValue(GMMediaReference(image, nullptr)), recording);
        const GMMCQAnswer second(QVariant::fromValue(GMMediaReference(image, nullptr)), recording);
        // Equality works through both layers: the answers compare the references in their
        // QVariants, and those compare their files.
        QVERIFY(first == second);
        QCOMPARE(qHash(first), qHash(second));
        QVERIFY(first != GMMCQAnswer(QVariant::fromValue(GMMediaReference(otherImage, nullptr)), recording));
    }

    void mediaEquality_data()
    {
        // The rows hold indexes because the files do not exist yet when the data function runs;
        // mediaEquality looks them up in its array.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("equal");
        // 0 none, 1 and 2 two different files.
        QTest::newRow("both absent") << 0 << 0 << true;
        QTest::newRow("same") << 1 << 1 << true;
        QTest::newRow("different") << 1 << 2 << false;
        QTest::newRow("first absent") << 0 << 1 << false;
        QTest::newRow("second absent") << 1 << 0 << false;
    }

    void mediaEquality()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, equal);
        // Built anew for each row. Index 0 is no file, and the two calls give two different ones,
        // so the row "different" compares the second entry with the third.
        GMAudioFile *files[] = {nullptr, sound(), sound()};
        // Both classes have an isMedia of their own, and the two have to agree on each row.
        QCOMPARE(GMMCQAnswer::isMedia(files[first], files[second]), equal);
        QCOMPARE(GMMediaReference::isMedia(files[first], files[second]), equal);
    }
};

GM_TEST_MAIN(TestGMMCQAnswer)
#include "TestGMMCQAnswer.moc"
