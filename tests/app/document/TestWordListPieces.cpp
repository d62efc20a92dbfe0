/*
 * Exercises the parts around the word list one by one, without opening the list. Table-driven
 * tests come in pairs: a function ending in _data fills named rows, and its partner runs once for
 * each row and fetches the columns. Model objects live in a ModelStack made by the test, while the
 * picture test goes through a document that is saved, closed and opened again. Drop and paste
 * tests read what DropRecorder was handed, and drawing tests render a widget into an image and
 * look at single pixels, so no window has to be shown.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentMedia.h"
#include "document/GMWordMediaTransformers.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "foundation/values/GMValueTransformer.h"
#include "kit/MenuExtensions.h"
#include "kit/controls/LernixDifficultyView.h"
#include "kit/media/LernixImageDropView.h"
#include "kit/media/LernixMovieDropView.h"
#include "kit/media/LernixSoundDropView.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/transformers/GMIsCountOne.h"
#include "kit/transformers/GMIsEmpty.h"
#include "kit/transformers/GMStringNotEmpty.h"
#include "kit/transformers/GMSyncProgressStateToEnabledValueTransformer.h"
#include "kit/transformers/GMWordCountLabelValueTransformer.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "shell/NamedValueTransformers.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// Encodes a red picture of 4 by 4 in memory. Repeated calls must give the same bytes, since the
// picture test writes one result to a file and compares the stored data with another. The size
// tells it from the 32 by 24 pictures set directly.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariant selection(const QList<GMWord *> &words)
{
    // A QVariant remembers the exact list type, so a list of GMWord pointers would not be found as
    // a list of KZManagedObject pointers. The words are therefore copied into a list of the base
    // class.
    QList<KZManagedObject *> objects(words.begin(), words.end());
    return QVariant::fromValue(objects);
}

// The image starts transparent, so a pixel the widget did not paint keeps alpha 0. Leave
// DrawWindowBackground out of the flags to see just what the widget itself draws.
QImage render(QWidget &widget,
              QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), flags);
    return image;
}

// Stands for the word list: records what the drop areas hand over.
class DropRecorder : public QObject,
                     public KZUIDropViewDelegate,
                     public LernixImageDropViewDelegate,
                     public LernixSoundDropViewDelegate
{
public:
    // The sending view is ignored, because a test connects one view to its recorder.
    void dropViewSetFilename(KZUIDropView *, const QString &path) override { dropped.append(path); }
    void setImage(const QImage &image) override { images.append(image); }
    bool canRecordAudio() const override { return hasCurrentWord; }

    QStringList dropped;
    QList<QImage> images;
    // The answer to canRecordAudio(). With false, the sound area is expected to refuse a file it
    // would otherwise take.
    bool hasCurrentWord = true;
};

// Returned as the base class, so one test can drive the three areas alike. A name other than
// "image" or "movie" gives the sound area.
std::unique_ptr<KZUIDropView> makeDropView(const QString &area)
{
    if (area == QLatin1String("image"))
        return std::make_unique<LernixImageDropView>();
    if (area == QLatin1String("movie"))
        return std::make_unique<LernixMovieDropView>();
    return std::make_unique<LernixSoundDropView>();
}

// One plain colour leaves little for a lossy format to change, so that a single pixel can stand
// for the whole picture when it is read back.
QImage picture(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A file document of three words, written as a store and opened as the application opens it.
std::unique_ptr<LernixDocument> openPackage(const QString &package, bool create)
{
    // With create false the package must already exist; this is how a test reads back what an
    // earlier document saved. A failure in either mode gives null.
    if (create) {
        if (!QDir().mkpath(GMDocumentStoreFolderPath(package)))
            return nullptr;
        // Lives in this block alone, so the stack that wrote the store is gone before the document
        // opens the same file.
        ModelStack stack(GMDocumentStorePath(package));
        DocumentTree tree(stack.ctx(), 3, 3);
        if (!stack.ctx()->save())
            return nullptr;
    }
    auto document = std::make_unique<LernixDocument>();
    document->setAutosaveDelay(0);
    GMError error;
    if (!document->readFromURL(QUrl::fromLocalFile(package), kLernixNativeType, &error))
        return nullptr;
    return document;
}

GMWord *firstWord(LernixDocument &document)
{
    // The fixed order makes this the same word after the document is reopened. The document needs
    // at least one word, as first() may not be called on an empty list.
    return document.gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
}

} // namespace

// The small pieces the word list binds and shows: transformers that enable its controls, the
// drop areas of a word's media, the word's media as the list reads and sets them, the
// difficulty bar and the striped word table.
class TestWordListPieces : public QObject
{
    Q_OBJECT

private slots:
    void transformersAnswerForValues_data()
    {
        QTest::addColumn<QString>("transformer");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("result");

        // More than a list of one passes: no value at all and a text of two letters are answered
        // with true as well, whereas an empty set gives false.
        QTest::newRow("count one: none") << "GMIsCountOne" << QVariant() << QVariant(true);
        QTest::newRow("count one: one") << "GMIsCountOne" << QVariant(QVariantList{1}) << QVariant(true);
        QTest::newRow("count one: two") << "GMIsCountOne" << QVariant(QVariantList{1, 2}) << QVariant(false);
        QTest::newRow("count one: empty set")
            << "GMIsCountOne" << QVariant::fromValue(QSet<int>()) << QVariant(false);
        QTest::newRow("count one: text")
            << "GMIsCountOne" << QVariant(QStringLiteral("ab")) << QVariant(true);
        // A missing value counts as empty, just like a list or a map without entries.
        QTest::newRow("empty: none") << "GMIsEmpty" << QVariant() << QVariant(true);
        QTest::newRow("empty: empty list") << "GMIsEmpty" << QVariant(QVariantList{}) << QVariant(true);
        QTest::newRow("empty: a list") << "GMIsEmpty" << QVariant(QStringList{"a"}) << QVariant(false);
        QTest::newRow("empty: empty map") << "GMIsEmpty" << QVariant(QVariantMap{}) << QVariant(true);
        QTest::newRow("string: none") << "GMStringNotEmpty" << QVariant() << QVariant(false);
        QTest::newRow("string: empty") << "GMStringNotEmpty" << QVariant(QString()) << QVariant(false);
        QTest::newRow("string: text")
            << "GMStringNotEmpty" << QVariant(QStringLiteral("слово")) << QVariant(true);
        // These answers are expected as the numbers 1 and 0, not as booleans. A missing state
        // gives 0, the same as a running one.
        QTest::newRow("sync: running")
            << "GMSyncProgressStateToEnabledValueTransformer" << QVariant(5) << QVariant(0);
        QTest::newRow("sync: idle") << "GMSyncProgressStateToEnabledValueTransformer" << QVariant(4)
                                    << QVariant(1);
        QTest::newRow("sync: failed")
            << "GMSyncProgressStateToEnabledValueTransformer" << QVariant(-1) << QVariant(1);
        QTest::newRow("sync: off") << "GMSyncProgressStateToEnabledValueTransformer" << QVariant(3)
                                   << QVariant(0);
        QTest::newRow("sync: none") << "GMSyncProgressStateToEnabledValueTransformer" << QVariant()
                                    << QVariant(0);
        QTest::newRow("word count") << "GMWordCountLabelValueTransformer" << QVariant(12)
                                    << QVariant(QStringLiteral("12 words"));
        // A missing count is shown as zero instead of leaving the label blank.
        QTest::newRow("word count: none")
            << "GMWordCountLabelValueTransformer" << QVariant() << QVariant(QStringLiteral("0 words"));
    }

    // Looked up as bindings look them up: by class name, after the one registration.
    void transformersAnswerForValues()
    {
        QFETCH(QString, transformer);
        QFETCH(QVariant, value);
        QFETCH(QVariant, result);
        // Runs again for each row, so the registration has to bear being repeated within one
        // process.
        GMRegisterNamedValueTransformers();
        const auto registered = GMValueTransformer::valueTransformerForName(transformer);
        QVERIFY(registered);
        const QVariant answer = registered->transformedValue(value);
        // Compared as text, which still keeps the types apart: a boolean reads "true" where a
        // number reads "1".
        QCOMPARE(answer.toString(), result.toString());
        // The transformers work one way, so a binding cannot use them to write a value back.
        QVERIFY(!registered->allowsReverseTransformation());
    }

    void classNamedTransformersAreRegistered()
    {
        GMRegisterNamedValueTransformers();
        const QStringList names = GMClassNamedValueTransformerNames();
        // An exact count: whoever adds or drops a class-named transformer has to change it here.
        // The loop then proves that a name leads to a transformer and prints the one that does
        // not.
        QCOMPARE(names.size(), 11);
        for (const QString &name : names)
            QVERIFY2(GMValueTransformer::valueTransformerForName(name), qPrintable(name));
        // The names registered by name stay as they were.
        QCOMPARE(GMNamedValueTransformerNames().size(), 11);
    }

    void mediaTransformersAnswerForTheOneWord_data()
    {
        QTest::addColumn<QString>("transformer");
        QTest::addColumn<QString>("answers"); // for: none, two, plain, with media, bad picture
        // One digit for each selection, in the order of the list built in the test. "00010" means
        // that just the fourth selection, the single word with media, is answered with yes.
        QTest::newRow("source audio") << "GMWordCanPlaySourceAudio"
                                      << "00010";
        QTest::newRow("target audio") << "GMWordCanPlayTargetAudio"
                                      << "00010";
        QTest::newRow("image") << "GMWordCanShowImage"
                               << "00010";
        // Not the plain opposite of the row before. No word and two words give 0 in both rows,
        // because exactly one word is required; the picture that cannot be read counts as no
        // image.
        QTest::newRow("no image") << "GMWordCanNotShowImage"
                                  << "00101";
        QTest::newRow("video") << "GMWordCanPlayVideo"
                               << "00010";
        QTest::newRow("no video") << "GMWordCanNotPlayVideo"
                                  << "00101";
    }

    void mediaTransformersAnswerForTheOneWord()
    {
        QFETCH(QString, transformer);
        QFETCH(QString, answers);
        ModelStack stack;
        GMWord *plain = GMWord::insertNewObjectInContext(stack.ctx());
        GMWord *media = GMWord::insertNewObjectInContext(stack.ctx());
        GMImageFile *picture = GMImageFile::insertNewObjectInContext(stack.ctx());
        // Needs real PNG bytes, as the picture has to be readable for GMWordCanShowImage. For the
        // movie and the sounds below, any bytes will do.
        picture->setData(pngBytes());
        media->setImageFile(picture);
        GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(stack.ctx());
        movie->setData(QByteArray("movie bytes"));
        media->setMovieFile(movie);
        media->setSourceAudio(QByteArray("source"));
        media->setTargetAudio(QByteArray("target"));
        GMWord *badPicture = GMWord::insertNewObjectInContext(stack.ctx());
        // This word has an image file, but one whose bytes are no picture. It shows that the
        // presence of the file alone is not enough.
        GMImageFile *bad = GMImageFile::insertNewObjectInContext(stack.ctx());
        bad->setData(QByteArray("no picture"));
        badPicture->setImageFile(bad);

        GMRegisterNamedValueTransformers();
        const auto registered = GMValueTransformer::valueTransformerForName(transformer);
        QVERIFY(registered);
        // The order must match the digits of the answers column. Two words are tested with the
        // media word taken twice, so that the number of words alone explains the refusal. The
        // fourth value is a list of variants instead of a list of pointers, which covers the other
        // form a selection may take.
        const QList<QVariant> selections{
            selection({}), selection({media, media}), selection({plain}),
            QVariant(QVariantList{QVariant::fromValue<KZManagedObject *>(media)}), selection({badPicture})};
        QString got;
        for (const QVariant &value : selections)
            got += registered->transformedValue(value).toBool() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, answers);
    }

    void dropAreasHandDroppedFilesToTheirDelegate_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("currentWord");
        // Offered means that the view accepts the drag; lit means that it is highlighted while the
        // file is over it. The two differ for the sound area, which takes a file without lighting
        // up.
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("lit");

        // The test creates no files at these paths, so the areas have to decide by name. "cat.PNG"
        // shows that capitals in the ending do not matter.
        const QString dir = QStringLiteral("/home/user/Pictures/");
        QTest::newRow("image: picture") << "image" << QStringList{dir + "cat.PNG"} << true << true << true;
        QTest::newRow("image: sound") << "image" << QStringList{dir + "cat.wav"} << true << false << false;
        // Each of the two files would be taken alone; together they are refused, since an area
        // holds one file.
        QTest::newRow("image: two pictures")
            << "image" << QStringList{dir + "a.png", dir + "b.jpg"} << true << false << false;
        QTest::newRow("movie: movie") << "movie" << QStringList{dir + "clip.mp4"} << true << true << true;
        QTest::newRow("movie: picture") << "movie" << QStringList{dir + "cat.png"} << true << false << false;
        QTest::newRow("sound: sound") << "sound" << QStringList{dir + "say.mp3"} << true << true << false;
        QTest::newRow("sound: no current word")
            << "sound" << QStringList{dir + "say.mp3"} << false << false << false;
        QTest::newRow("sound: two sounds")
            << "sound" << QStringList{dir + "a.wav", dir + "b.wav"} << true << false << false;
        QTest::newRow("sound: movie") << "sound" << QStringList{dir + "clip.mp4"} << true << false << false;
    }

    // A file dragged over an area is offered for copying, and dropped reaches the delegate,
    // only when the area takes it.
    void dropAreasHandDroppedFilesToTheirDelegate()
    {
        QFETCH(QString, area);
        QFETCH(QStringList, files);
        QFETCH(bool, currentWord);
        QFETCH(bool, offered);
        QFETCH(bool, lit);

        DropRecorder recorder;
        recorder.hasCurrentWord = currentWord;
        const std::unique_ptr<KZUIDropView> view = makeDropView(area);
        // The recorder is declared before the view and so outlives it; the view is given its plain
        // address.
        view->setDelegate(&recorder);
        // Makes the view large enough for the point (50, 50) used by both events to lie inside it.
        view->resize(200, 100);
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        mime.setUrls(urls);

        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starts the event as refused, so isAccepted() can become true only through the view's own
        // answer.
        enter.ignore();
        QApplication::sendEvent(view.get(), &enter);
        QCOMPARE(enter.isAccepted(), offered);
        if (offered)
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(view->isHighlighted(), lit);
        // A refused drag never leads to a drop, so the row ends here.
        if (!offered)
            return;

        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &drop);
        // Compares the whole list, so a path handed over twice fails too. The dropped URL must
        // have been turned back into the plain local path.
        QCOMPARE(recorder.dropped, files);
        QVERIFY(!view->isHighlighted());
    }

    void dropAreasShowTheirPrompt()
    {
        QCOMPARE(LernixImageDropView().text(), QStringLiteral("Drop a picture here"));
        QCOMPARE(LernixMovieDropView().text(), QStringLiteral("Drop a movie here"));
        QVERIFY(LernixSoundDropView().isSelectable());
        QVERIFY(!LernixMovieDropView().isSelectable());
    }

    // Paste is the only command of the image area; it hands the clipboard's picture over.
    void imageAreaPastesAPicture()
    {
        DropRecorder recorder;
        LernixImageDropView view;
        view.setDelegate(&recorder);
        QAction paste(QStringLiteral("Paste"));
        // Ties the menu item to the view and a command name, which is what validateMenuItem() has
        // to go by.
        setActionOfItem(&paste, &view, "paste");
        QAction copy(QStringLiteral("Copy"));
        setActionOfItem(&copy, &view, "copy");

        // Replaces whatever the clipboard held, so the first half starts from a known state
        // without a picture.
        QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
        QVERIFY(!view.validateMenuItem(&paste));
        // Called although the menu item is disabled: the command itself must also do nothing when
        // there is no picture.
        view.paste(nullptr);
        QVERIFY(recorder.images.isEmpty());

        // The unequal sides would reveal a picture handed over with width and height swapped.
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(picture);
        QVERIFY(view.validateMenuItem(&paste));
        // Checked while the clipboard holds a picture, so Copy is refused for what it is and not
        // for lack of content.
        QVERIFY(!view.validateMenuItem(&copy));
        view.paste(nullptr);
        QCOMPARE(recorder.images.size(), 1);
        QCOMPARE(recorder.images.first().size(), QSize(3, 2));
        QCOMPARE(recorder.images.first().pixelColor(1, 1), QColor(Qt::green));
    }

    void pictureIsStoredWithTheDocument_data()
    {
        QTest::addColumn<QString>("steps"); // r/b: set a red or blue picture, n: remove it,
                                            // f: set the bytes of a PNG file, x: of no file,
                                            // l: of a file beyond 64 MiB, u: of a web address
        QTest::addColumn<QSize>("size");    // of the picture read back; empty: none
        QTest::addColumn<QString>("colour");
        QTest::newRow("a picture") << "r" << QSize(32, 24) << "red";
        QTest::newRow("a second replaces it") << "rb" << QSize(32, 24) << "blue";
        QTest::newRow("removed") << "rn" << QSize() << QString();
        QTest::newRow("removed, then another") << "rnb" << QSize(32, 24) << "blue";
        QTest::newRow("from a file") << "f" << QSize(4, 4) << "red";
        QTest::newRow("a file replaces a picture") << "bf" << QSize(4, 4) << "red";
        // This row and the two after it begin with a blue picture, so a failed step would show if
        // it removed or replaced what was there.
        QTest::newRow("no file changes nothing") << "bx" << QSize(32, 24) << "blue";
        QTest::newRow("too large a file changes nothing") << "bl" << QSize(32, 24) << "blue";
        QTest::newRow("no local file changes nothing") << "bu" << QSize(32, 24) << "blue";
    }

    // Set through the word's presentation, saved, and read back from the reopened document.
    void pictureIsStoredWithTheDocument()
    {
        QFETCH(QString, steps);
        QFETCH(QSize, size);
        QFETCH(QString, colour);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Words.glosm"));
        const QString pngPath = dir.filePath(QStringLiteral("cat.png"));
        {
            // The file lives in this block so that its destructor closes it and writes out the
            // buffered bytes before the picture is loaded.
            QFile png(pngPath);
            QVERIFY(png.open(QIODevice::WriteOnly));
            png.write(pngBytes());
        }
        {
            auto document = openPackage(package, true);
            QVERIFY(document);
            // Handed to the presentation by address, so the test can look into the same cache. Its
            // keys are the object URIs of the image files.
            QCache<QString, QImage> cache;
            GMWord *word = firstWord(*document);
            GMWordPresentation presentation(word, document->media(), &cache);
            // Stays null until a step "n" has run. In "rnb" the last step must then create a new
            // image file instead of bringing back the removed one; before that, the comparison
            // just demands that there is a file.
            GMImageFile *removed = nullptr;
            for (const QChar step : steps) {
                if (step == QLatin1Char('r') || step == QLatin1Char('b')) {
                    presentation.setImage(picture(32, 24, step == QLatin1Char('r') ? Qt::red : Qt::blue));
                    // Shown from the cache at once, and never the removed file again.
                    QVERIFY(cache.contains(word->imageFile()->objectID().URIString()));
                    QVERIFY(word->imageFile() != removed);
                } else if (step == QLatin1Char('n')) {
                    removed = word->imageFile();
                    // Taken before the removal, because afterwards the word no longer leads to the
                    // file or its key.
                    const QString key = removed->objectID().URIString();
                    presentation.setImage(QImage());
                    // Cache entry and link must both go; an entry left behind could still supply
                    // the old picture.
                    QVERIFY(!cache.contains(key));
                    QVERIFY(!word->imageFile());
                    QVERIFY(presentation.image().isNull());
                } else if (step == QLatin1Char('f')) {
                    QVERIFY(presentation.setImageURL(QUrl::fromLocalFile(pngPath)));
                    // A picture from a file is stored byte for byte, unlike one given to
                    // setImage(), which comes back with slightly changed colours.
                    QCOMPARE(word->imageFile()->data(), pngBytes());
                } else if (step == QLatin1Char('l')) {
                    QFile large(dir.filePath(QStringLiteral("large.png")));
                    QVERIFY(large.open(QIODevice::WriteOnly));
                    // Sets the length without writing content: 64 * 1024 * 1024 + 1 = 67108865
                    // bytes, a single byte past the limit.
                    QVERIFY(large.resize(64 * 1024 * 1024 + 1));
                    large.close();
                    QVERIFY(!presentation.setImageURL(QUrl::fromLocalFile(large.fileName())));
                } else if (step == QLatin1Char('u')) {
                    QVERIFY(!presentation.setImageURL(QUrl(QStringLiteral("https://example.org/cat.png"))));
                } else {
                    QVERIFY(!presentation.setImageURL(QUrl::fromLocalFile(dir.filePath("none.png"))));
                }
            }
            // Saves and closes before the package is opened again, so what is read below comes
            // from the file and not from the first document's memory.
            QVERIFY(document->flushUnsavedChanges());
            document->close();
        }
        auto reopened = openPackage(package, false);
        QVERIFY(reopened);
        // Without a cache the picture has to be built from the stored data.
        const QImage image = GMWordPresentation(firstWord(*reopened), reopened->media(), nullptr).image();
        // A default QSize is not valid, and stands in the table for "no picture expected".
        QCOMPARE(image.isNull(), !size.isValid());
        if (!size.isValid())
            return;
        QCOMPARE(image.size(), size);
        // JPEG keeps a colour only near what it was.
        const QColor shown = image.pixelColor(2, 2);
        const QColor wanted(colour);
        // Each channel may be off by at most 7. For red, 255, 0, 0, a pixel of 250, 3, 2 passes,
        // while a red value of 247 differs by 8 and fails.
        QVERIFY2(qAbs(shown.red() - wanted.red()) < 8 && qAbs(shown.green() - wanted.green()) < 8 &&
                     qAbs(shown.blue() - wanted.blue()) < 8,
                 qPrintable(shown.name()));
    }

    void audioCanBePlayedWithBytesOnly_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("answers"); // keys 1, 2, 10, 0
        QTest::newRow("no sounds") << QByteArray() << QByteArray() << "0000";
        // Key 1 belongs to the source sound and key 2 to the target sound. The keys 10 and 0 are
        // refused in each row, whatever sounds the word has.
        QTest::newRow("source only") << QByteArray("RIFF source") << QByteArray() << "1000";
        QTest::newRow("target only") << QByteArray() << QByteArray("RIFF target") << "0100";
        QTest::newRow("both") << QByteArray("RIFF source") << QByteArray("RIFF target") << "1100";
    }

    // Only the player's source is made: a player itself needs a sound device.
    void audioCanBePlayedWithBytesOnly()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, target);
        QFETCH(QString, answers);
        ModelStack stack;
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        // An empty column leaves the attribute unset, so the rows test a word that never had the
        // sound, not one with empty bytes.
        if (!source.isEmpty())
            word->setSourceAudio(source);
        if (!target.isEmpty())
            word->setTargetAudio(target);
        const GMWordPresentation presentation(word, nullptr, nullptr);
        QString got;
        for (const qint64 key : {1, 2, 10, 0})
            got += presentation.canPlayAudio(key) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, answers);
        QCOMPARE(presentation.sourceAudio(), source);
        QCOMPARE(presentation.targetAudio(), target);
        // Without a source sound there may be no player, and the block is skipped.
        if (const auto player = presentation.audioPlayerForKey(1)) {
            QIODevice *device = player->device();
            const QByteArray played = device ? device->readAll() : QByteArray();
            // The player may take its sound from a device or from a URL. Bytes can be compared
            // only for a device; otherwise a URL that is not empty has to do.
            QVERIFY(device || !player->url().isEmpty());
            if (device)
                QCOMPARE(played, source);
        }
    }

    void movieIsTheMovieFilesBytes()
    {
        ModelStack stack;
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        // Made before the word has a movie and used again afterwards. It must therefore ask the
        // word at each call and not keep what it found when it was built.
        const GMWordPresentation presentation(word, nullptr, nullptr);
        QVERIFY(presentation.movie().isEmpty());
        GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(stack.ctx());
        movie->setData(QByteArray("movie bytes"));
        word->setMovieFile(movie);
        QCOMPARE(presentation.movie(), QByteArray("movie bytes"));
    }

    void difficultyBarGeometry_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<float>("value");
        QTest::addColumn<QRectF>("bar");
        // The bar starts 3 from the left and can be 100 wide: 106 less 3 on either side. The value
        // takes its share of the 100, so 0.5 gives 50, but the width never falls below 1.
        QTest::newRow("nothing still a point") << QSizeF(106, 10) << 0.0f << QRectF(3, 0, 1, 10);
        QTest::newRow("half") << QSizeF(106, 10) << 0.5f << QRectF(3, 0, 50, 10);
        QTest::newRow("full") << QSizeF(106, 10) << 1.0f << QRectF(3, 0, 100, 10);
        // The bar is at most 13 high and sits in the middle: (30 - 13) / 2 = 8.5. In the other
        // rows the view is only 10 high and the bar fills it.
        QTest::newRow("tall view centred") << QSizeF(106, 30) << 0.25f << QRectF(3, 8.5, 25, 13);
        // Treated like zero, so a broken value still gives a bar that can be drawn.
        QTest::newRow("not a number")
            << QSizeF(106, 10) << std::numeric_limits<float>::quiet_NaN() << QRectF(3, 0, 1, 10);
    }

    void difficultyBarGeometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(float, value);
        QFETCH(QRectF, bar);
        // Called without a view, since the geometry depends on size and value alone.
        QCOMPARE(LernixDifficultyView::barRect(size, value), bar);
    }

    void difficultyBarIsDrawnStriped()
    {
        QWidget parent;
        parent.resize(200, 60);
        LernixDifficultyView view(&parent);
        // Away from the parent's origin the bar is still inside the view.
        view.setGeometry(40, 10, 106, 30);
        view.setFloatValue(0.5f);
        // Leaves out the window background, so that the pixels around the bar stay transparent and
        // can be told from drawn ones.
        const QImage image = render(view, QWidget::DrawChildren);
        // Inside the bar: the stripe's colours, opaque; outside it: nothing drawn.
        const QColor inside = image.pixelColor(20, 15);
        // With 106 by 30 and a value of 0.5, the bar runs from x 3 to 53 and from y 8.5 to 21.5.
        // The point (20, 15) lies inside it; the four later points lie to its left, to its right,
        // above and below.
        QCOMPARE(inside.alpha(), 255);
        QVERIFY(inside.blue() > inside.red());
        QCOMPARE(image.pixelColor(1, 15).alpha(), 0);
        QCOMPARE(image.pixelColor(60, 15).alpha(), 0);
        QCOMPARE(image.pixelColor(20, 5).alpha(), 0);
        QCOMPARE(image.pixelColor(20, 25).alpha(), 0);
    }

    void tableRowsAreStriped()
    {
        QStandardItemModel model(2, 1);
        // The model takes over the items. Their texts are empty, so no letter can cover a pixel
        // that is looked at.
        model.setItem(0, 0, new QStandardItem(QString()));
        model.setItem(1, 0, new QStandardItem(QString()));
        GMWordsTableView table;
        table.setModel(&model);
        // Grid, headers and frame would paint over the stripes or shift them, so they are all
        // switched off before rendering.
        table.setShowGrid(false);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.setFrameShape(QFrame::NoFrame);
        // Lowered so that the style's own minimum height does not stand above the 19 set next.
        table.verticalHeader()->setMinimumSectionSize(1);
        table.verticalHeader()->setDefaultSectionSize(19);
        // These 2 pixels are taken from the row's height, which leaves 19 - 2 = 17 for the stripe.
        table.setVerticalIntercellSpacing(2);
        table.resize(120, 100);
        QPalette palette = table.palette();
        // Fixes the colour of the light rows and the gaps, which would otherwise depend on the
        // desktop's theme.
        palette.setColor(QPalette::Base, Qt::white);
        table.setPalette(palette);
        // The viewport is rendered instead of the table because an item view paints its rows
        // there.
        const QImage image = render(*table.viewport());

        const QColor dark(248, 240, 216);
        QCOMPARE(GMWordsTableView::gmRowDarkBackgroundColor(), dark);
        // Stripes at 0, 19, 38, ..., 17 high; below the two words too.
        QCOMPARE(image.pixelColor(5, 0), dark);
        // The first row covers y 0 to 18: its stripe ends at 16, and 17 and 18 are the gap. The
        // second row, from 19 to 37, stays white.
        QCOMPARE(image.pixelColor(5, 16), dark);
        QCOMPARE(image.pixelColor(5, 17), QColor(Qt::white));
        QCOMPARE(image.pixelColor(5, 20), QColor(Qt::white));
        QCOMPARE(image.pixelColor(5, 38), dark);
        // The model's two rows end at 37, so from 38 on the view itself continues the pattern. 60
        // lies in the fourth row, 57 to 75, which is light; 77 lies in the fifth, which begins at
        // 76 and is dark again.
        QCOMPARE(image.pixelColor(5, 60), QColor(Qt::white));
        QCOMPARE(image.pixelColor(5, 77), dark);
    }
};

GM_TEST_MAIN(TestWordListPieces)
#include "TestWordListPieces.moc"
