/*
 * Carries words and pictures between the word list and the pasteboard, for copy, paste and drag
 * and drop. Dragged or copied rows go out as the URIs of their object IDs, under a type taken from
 * the document, with plain text beside them. On the way back the URIs are resolved to words of the
 * context, which are then copied or moved, while pasted text makes new words. A picture takes
 * another path and ends up as PNG data on a single word. Word changes run inside an undo group;
 * pending changes are processed and the list renewed before the new rows are selected, because
 * selecting looks them up in the model.
 */
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/SidebarFunctions.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/text/GMLocalizedString.h"
#include "interchange/csv/PageTextExport.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "model/media/GMImageFile.h"
#include "shell/GMApplicationLog.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoGroup.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QItemSelection>
#include <QMimeData>
#include <QUrl>

namespace {

// A picture file larger than this is no word's picture: it is refused rather than read.
constexpr qint64 kWordPictureFileLimit = 64 * 1024 * 1024;

// The first file of the drag or paste when it is a local picture file.
QString pictureFileOfPasteboard(const QMimeData *pasteboard, bool exactlyOne)
{
    if (!pasteboard || !pasteboard->hasUrls())
        return {};
    const QList<QUrl> urls = pasteboard->urls();
    // The empty test has to come before first(). With exactlyOne, a drag of two files is refused,
    // while a paste takes the first of them.
    if (urls.isEmpty() || (exactlyOne && urls.size() != 1) || !urls.first().isLocalFile())
        return {};
    const QString path = urls.first().toLocalFile();
    // The reader lists its formats in lower case, so "Photo.PNG" is looked up as "png". Only the
    // name is judged here; the content is tested when the bytes are read.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(suffix))
        return {};
    return path;
}

// Asks only which formats are offered and decodes nothing, which keeps it cheap enough for
// repeated drag validation. The bytes may still turn out to be no picture later.
bool pasteboardHasPictureData(const QMimeData *pasteboard)
{
    return pasteboard && (pasteboard->hasFormat(QStringLiteral("image/png")) ||
                          pasteboard->hasFormat(QStringLiteral("image/tiff")) || pasteboard->hasImage());
}

// The picture's bytes as they are stored: PNG data as it came, any other image as PNG. Empty
// when the bytes are no picture.
QByteArray storablePictureBytes(const QByteArray &bytes, const QByteArray &format)
{
    QBuffer input;
    input.setData(bytes);
    // The reader opens the buffer itself. An empty format leaves it to find the format from the
    // content, as is done for files.
    QImageReader reader(&input, format);
    if (!reader.canRead())
        return {};
    // PNG goes back byte for byte, without a round of decoding and encoding; other formats must
    // decode fully before they are written anew.
    if (reader.format() == "png")
        return bytes;
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    image.save(&output, "PNG");
    return png;
}

// The first source present decides, in the order file, PNG, TIFF, any other image. A picture file
// that is too large or cannot be opened gives empty bytes and does not fall back to image data.
// The pasteboard must not be null, as it is used unchecked after the file test.
QByteArray pictureBytesOfPasteboard(const QMimeData *pasteboard)
{
    const QString file = pictureFileOfPasteboard(pasteboard, false);
    if (!file.isEmpty()) {
        QFile picture(file);
        // A file of exactly 67108864 bytes still passes. The read has the same cap, since the size
        // was taken before the file was opened.
        if (QFileInfo(file).size() > kWordPictureFileLimit || !picture.open(QIODevice::ReadOnly))
            return {};
        return storablePictureBytes(picture.read(kWordPictureFileLimit), QByteArray());
    }
    if (pasteboard->hasFormat(QStringLiteral("image/png")))
        return storablePictureBytes(pasteboard->data(QStringLiteral("image/png")), "png");
    if (pasteboard->hasFormat(QStringLiteral("image/tiff")))
        return storablePictureBytes(pasteboard->data(QStringLiteral("image/tiff")), "tiff");
    if (pasteboard->hasImage()) {
        // A null image leaves the array empty, which callers take as no picture.
        const QImage image = qvariant_cast<QImage>(pasteboard->imageData());
        QByteArray png;
        QBuffer output(&png);
        output.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&output, "PNG");
        return png;
    }
    return {};
}

} // namespace

// Words the model does not list, such as those a search hides, are skipped. If none is listed, the
// selection ends up empty, because the old one is cleared in any case.
void GMWordsController::selectListedWords(const QList<GMWord *> &words)
{
    if (!hasView())
        return;
    QItemSelection selection;
    int first = -1;
    for (const GMWord *word : words) {
        const int row = m_model->rowOfWord(word);
        if (row < 0)
            continue;
        selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        // Keeps the topmost row, with -1 for none yet: rows 7, 3, 5 give 7, then 3, then 3.
        first = first < 0 ? row : std::min(first, row);
    }
    // The selection is gathered first and applied in one call, so listeners hear of one change and
    // not one for each word.
    m_table->selectionModel()->select(selection,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first >= 0)
        m_table->scrollTo(m_model->index(first, 0));
}

// Rows without a word are left out, and null is returned when nothing remains. Otherwise the new
// object passes to the caller.
QMimeData *GMWordsController::mimeDataForRows(const QList<int> &rows) const
{
    QList<GMWord *> words;
    for (int row : rows)
        if (GMWord *word = m_model->wordAtRow(row))
            words.append(word);
    if (words.isEmpty())
        return nullptr;
    // A word not saved yet is given the address it keeps, so that a paste after a save finds it.
    GMManagedObjectContext *context = managedObjectContext();
    QList<KZManagedObject *> temporary;
    for (GMWord *word : std::as_const(words))
        if (word->objectID().isTemporaryID())
            temporary.append(word);
    // Permanent IDs come from a store, so without one the temporary addresses are written out as
    // they are.
    if (!temporary.isEmpty() && context && context->persistentStoreCoordinator() &&
        !context->persistentStoreCoordinator()->persistentStores().isEmpty())
        context->obtainPermanentIDsForObjects(temporary);
    // Must follow the step above: a URI taken earlier would still be the temporary one.
    QStringList uris;
    for (const GMWord *word : std::as_const(words))
        uris.append(word->objectID().URIRepresentation().toString());
    auto *mime = new QMimeData;
    mime->setData(selfWordsType(document()), archivedStrings(uris));
    mime->setText(stringFromWords(words));
    return mime;
}

// Gives back the listed words in pasteboard order, and nothing when the data lacks this document's
// own type. Addresses that no longer lead to a word, deleted words and repeats are dropped, so the
// result may be shorter than what was copied.
QList<GMWord *> GMWordsController::wordsFromPasteboard(const QMimeData *pasteboard) const
{
    QList<GMWord *> words;
    GMManagedObjectContext *context = managedObjectContext();
    if (!pasteboard || !context || !document() || !pasteboard->hasFormat(selfWordsType(document())))
        return words;
    for (const QString &uri : unarchivedStrings(pasteboard->data(selfWordsType(document()))))
        if (auto *word = dynamic_cast<GMWord *>(objectForURI(uri, {context}));
            word && !word->isDeleted() && !words.contains(word))
            words.append(word);
    return words;
}

// There are two ways to say yes: a current page that can take words, or a selected word that can
// take a picture. The tab test is only a quick look at the text; whether words come of it shows
// when pasting.
bool GMWordsController::canPasteFromPasteboard(const QMimeData *pasteboard) const
{
    auto *main = GMMainWindowController::of(this);
    if (!pasteboard || !main || !managedObjectContext())
        return false;
    if (main->currentPage()) {
        if (!wordsFromPasteboard(pasteboard).isEmpty())
            return true;
        // A word needs a line of at least two tab-separated fields.
        if (pasteboard->hasText() && pasteboard->text().contains(QLatin1Char('\t')))
            return true;
    }
    return !selectedWords().isEmpty() &&
           (!pictureFileOfPasteboard(pasteboard, false).isEmpty() || pasteboardHasPictureData(pasteboard));
}

void GMWordsController::pasteFromPasteboard(const QMimeData *pasteboard)
{
    if (!canPasteFromPasteboard(pasteboard))
        return;
    auto *main = GMMainWindowController::of(this);
    GMManagedObjectContext *context = managedObjectContext();
    GMPage *page = main->currentPage();
    QList<GMWord *> words;
    {
        // The group lasts until the end of the block, so making the words and adding them to the
        // page undo as one step.
        const GMUndoGroup step(context, GMLocalizedString("Paste"));
        if (page) {
            // Copied rows carry both URIs and text. The URIs win, and the text is parsed only when
            // they yield no word.
            const QList<GMWord *> own = wordsFromPasteboard(pasteboard);
            // The words made from the text are the pasted words themselves: they belong to no
            // page until the page takes them, so nothing is left behind.
            words = !own.isEmpty()          ? copiesOfWords(own, context)
                    : pasteboard->hasText() ? temporaryWordsFromString(pasteboard->text(), context)
                                            : QList<GMWord *>();
            if (!words.isEmpty())
                page->addOrderedWords(words);
        }
        // Without words the paste can only be a picture, and it goes to the first selected word
        // even if several are selected.
        if (words.isEmpty()) {
            const QList<GMWord *> selected = selectedWords();
            if (!selected.isEmpty())
                processPasteboardData(pasteboard, m_model->rowOfWord(selected.first()));
            return;
        }
    }
    context->processPendingChanges();
    wordsDidChange();
    // Comes last, because the pasted words have rows only once the list has been renewed.
    selectListedWords(words);
}

// Decides what a drop at this place would do, without changing anything. The row may equal the row
// count, which means the place below the last word.
Qt::DropAction GMWordsController::validateDrop(const QMimeData *pasteboard, int row, bool onRow,
                                               Qt::DropAction proposed) const
{
    const int count = m_model->rowCount();
    if (!pasteboard || row < 0 || row > count || !document())
        return Qt::IgnoreAction;
    // Between rows, or below the last one, only this document's own words are taken. With two or
    // more pages selected the drop is refused.
    if (!onRow || row == count) {
        if (!pasteboard->hasFormat(selfWordsType(document())))
            return Qt::IgnoreAction;
        auto *main = GMMainWindowController::of(this);
        if (!main || main->selectedPages().size() >= 2)
            return Qt::IgnoreAction;
        // Anything but an explicit copy counts as a move.
        return proposed == Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction;
    }
    // A picture, as a file or as image data (PNG as well as TIFF, which is what most programs
    // here offer), becomes the word's.
    if (!pictureFileOfPasteboard(pasteboard, true).isEmpty() || pasteboardHasPictureData(pasteboard))
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Validates again, then either sets a picture on the word under the drop or places the dragged
// words in the gap and numbers on from there. False means nothing was changed.
bool GMWordsController::acceptDrop(const QMimeData *pasteboard, int row, bool onRow, Qt::DropAction action)
{
    GMManagedObjectContext *context = managedObjectContext();
    auto *main = GMMainWindowController::of(this);
    if (!context || !main || validateDrop(pasteboard, row, onRow, action) == Qt::IgnoreAction)
        return false;
    if (onRow && row < m_model->rowCount())
        return processPasteboardData(pasteboard, row);
    const QList<GMWord *> dragged = wordsFromPasteboard(pasteboard);
    if (dragged.isEmpty())
        return false;
    const bool copy = action == Qt::CopyAction;
    GMLogInfo(QStringLiteral("dropped %1 words at row %2 (%3)")
                  .arg(dragged.size())
                  .arg(row)
                  .arg(copy ? QStringLiteral("copy") : QStringLiteral("move")));
    GMPage *page = main->currentPage();
    qint64 start = 1;
    // The word above the gap sets both page and number: dropping below word 2 starts at 3. At row
    // 0 there is none, so the current page and number 1 are used.
    if (row > 0) {
        GMWord *before = m_model->wordAtRow(row - 1);
        start = before->number() + 1;
        page = before->page();
    }
    GMLogDebug(QStringLiteral(">> starting number = %1").arg(start));
    if (!page)
        return false;
    QList<GMWord *> dropped;
    {
        const GMUndoGroup step(context,
                               copy ? GMLocalizedString("Copy Words") : GMLocalizedString("Move Words"));
        dropped = copy ? copiesOfWords(dragged, context) : dragged;
        QList<GMWord *> tail = m_model->words().mid(row);
        // With a search or a scope hiding words of the page, the hidden ones from the start number
        // on are numbered on as well, so that no two words of the page share a number.
        const QList<GMSortDescriptor> &order = m_model->sortDescriptors();
        // Only in ascending number order does the gap between two rows match a place in the page's
        // numbering.
        const bool byNumber =
            order.size() == 1 && order.first().key() == QLatin1String("number") && order.first().ascending();
        if (byNumber && (!m_filterQuery.isEmpty() || !predicatesFromScopeBar().isEmpty())) {
            tail.clear();
            // If the drop starts at 3 and a hidden word has number 3, one dropped word takes 3 and
            // the hidden one becomes 4.
            for (GMWord *word : page->orderedWords())
                if (word->number() >= start)
                    tail.append(word);
        }
        // Moved words already stand at the front, and left in the tail they would be numbered
        // twice. When copying, the originals stay and are numbered on with the rest.
        if (!copy)
            tail.removeIf([&dragged](GMWord *word) { return dragged.contains(word); });
        // With words A1 B2 C3 D4, moving D below A starts at 2 and gives D2 B3 C4, while A is not
        // touched.
        tail = dropped + tail;
        qint32 number = qint32(start);
        for (GMWord *word : std::as_const(tail)) {
            word->setNumber(number++);
            if (word->page() != page)
                word->setPage(page);
        }
    }
    context->processPendingChanges();
    wordsDidChange();
    selectListedWords(dropped);
    return true;
}

// Applies the size limit and the picture test to a file named by path. An empty path, a failed
// read and a file that is no picture all give empty bytes.
QByteArray GMWordsController::storablePictureOfFile(const QString &path)
{
    QByteArray bytes;
    if (path.isEmpty() || GMReadRegularFile(path, kWordPictureFileLimit, &bytes) != GMRegularFileRead::Read)
        return {};
    return storablePictureBytes(bytes, QByteArray());
}

bool GMWordsController::processPasteboardData(const QMimeData *pasteboard, int row)
{
    GMWord *word = m_model->wordAtRow(row);
    GMManagedObjectContext *context = managedObjectContext();
    if (!word || !context || !pasteboard)
        return false;
    // Read before the undo group opens, so data without a picture leaves no step behind.
    const QByteArray bytes = pictureBytesOfPasteboard(pasteboard);
    if (bytes.isEmpty())
        return false;
    {
        const GMUndoGroup step(context, GMLocalizedString("Set Picture"));
        // A new file object: an old one may name an outside file, which goes with it.
        GMImageFile *old = word->imageFile();
        GMImageFile *file = GMImageFile::insertNewObjectInContext(context);
        // The new file is attached before the old one is deleted, so the word never points to a
        // deleted object.
        word->setImageFile(file);
        if (old)
            context->deleteObject(old);
        file->setMimeType(QStringLiteral("image/png"));
        file->setData(bytes);
    }
    // Picture and row height are cached by object ID and would still show the old picture. They
    // are dropped first, then the cells refresh and the visible rows are measured again.
    m_pictures.remove(word->objectID());
    m_rowHeightCache.remove(word->objectID());
    m_model->refreshValues();
    scheduleVisibleRowMeasuring();
    return true;
}
