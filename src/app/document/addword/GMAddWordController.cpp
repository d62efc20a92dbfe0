/*
 * Runs a modeless panel that collects a new word and inserts it into the main window's current
 * page as one undo step. The texts live in their fields, while label, flag, recordings and picture
 * are kept in members that addNewWord() reads, so setters must update both member and widget.
 * After an insert the panel empties itself and stays open for the next word. Recorder results and
 * the delayed scroll arrive later, so they go through guarded pointers. Undo keys go to the
 * focused field first and reach the document only when that field has nothing to take back.
 */
#include "document/addword/GMAddWordController.h"

#include "document/AudioRecorderFunctions.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/drawing/ImageFunctions.h"
#include "kit/fields/LernixTextField.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMImageFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The flash of an empty target field: calibrated red 0.9, green 0.4, blue 0.4, alpha 0.7.
const QColor kEmptyTargetFlashColor = QColor::fromRgbF(0.9f, 0.4f, 0.4f, 0.7f);
constexpr int kEmptyTargetFlashMilliseconds = 300;

// A null image gives empty bytes, which setImageBytes() takes to mean no picture.
QByteArray pngOfPicture(const QImage &image)
{
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.isNull())
        image.save(&output, "PNG");
    return png;
}

// Draws the glyph at 16 and 32 pixels for normal and double density screens. If neither can be
// drawn the icon stays null, and updateRecordButtons() then shows text instead.
QIcon recordButtonIcon(const QString &glyph)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QImage image = imageWithGlyph(glyph, 16 * ratio, QColor(80, 80, 80));
        if (image.isNull())
            continue;
        // Marks the 32 pixel image as double density; without this it would count as an icon of
        // twice the size.
        image.setDevicePixelRatio(ratio);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

GMAddWordController::GMAddWordController(QWidget *parentWindow, QObject *parent) : GMWindowController(parent)
{
    m_window = new QDialog(parentWindow, Qt::Tool);
    buildWindow();
}

GMAddWordController::~GMAddWordController()
{
    // The dialog is a child of the parent window, not of this controller, so it would otherwise
    // live on after it.
    delete m_window;
}

void GMAddWordController::buildWindow()
{
    QDialog *window = m_window;
    window->setObjectName(QStringLiteral("GMAddWordController"));
    window->setWindowTitle(GMLocalizedString("Add Word"));
    window->setModal(false);
    auto *layout = new QVBoxLayout(window);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // Builds the field and record button of one side and hands both back through the member
    // references. Part 1 is the source and 2 the target, the numbering that openAudioRecorder()
    // and soundRecorderRecordedAudio() use too.
    const auto sideRow = [this, window](LernixTextField *&field, QToolButton *&record, const char *name,
                                        qint64 part) {
        auto *row = new QHBoxLayout;
        field = new LernixTextField(window);
        field->setObjectName(QString::fromLatin1(name));
        field->setMinimumWidth(260);
        record = new QToolButton(window);
        record->setObjectName(QString::fromLatin1(name) + QStringLiteral("RecordButton"));
        record->setProperty("tag", part);
        record->setAutoRaise(true);
        connect(record, &QToolButton::clicked, this, [this, part] { openAudioRecorder(part); });
        row->addWidget(field, 1);
        row->addWidget(record);
        return row;
    };
    form->addRow(GMLocalizedString("Add Word Source Label"),
                 sideRow(m_sourceTextField, m_sourceRecordButton, "sourceTextField", 1));
    form->addRow(GMLocalizedString("Add Word Target Label"),
                 sideRow(m_targetTextField, m_targetRecordButton, "targetTextField", 2));
    m_commentsTextView = new QLineEdit(window);
    m_commentsTextView->setObjectName(QStringLiteral("commentsTextView"));
    form->addRow(GMLocalizedString("Add Word Comment Label"), m_commentsTextView);

    auto *labelRow = new QHBoxLayout;
    m_labelPopupButton = new QComboBox(window);
    m_labelPopupButton->setObjectName(QStringLiteral("labelPopupButton"));
    // activated fires only on a choice by the user. With a signal for every index change, the
    // clear() in fillLabels() could overwrite m_labelIndex before it is restored.
    connect(m_labelPopupButton, &QComboBox::activated, this,
            [this](int index) { m_labelIndex = m_labelPopupButton->itemData(index).toLongLong(); });
    m_flagCheckBox = new QCheckBox(GMLocalizedString("Add Word Flag Title"), window);
    m_flagCheckBox->setObjectName(QStringLiteral("flagCheckBox"));
    // toggled also fires when setFlagged() changes the box; the member then just receives the same
    // value again.
    connect(m_flagCheckBox, &QCheckBox::toggled, this, [this](bool on) { m_flagged = on; });
    labelRow->addWidget(m_labelPopupButton, 1);
    labelRow->addWidget(m_flagCheckBox);
    form->addRow(GMLocalizedString("Add Word Label Label"), labelRow);

    m_imageView = new LernixImageView(window);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setMinimumSize(120, 90);
    m_imageView->setAcceptDrops(true);
    // The view needs the keyboard focus to get the paste key, which eventFilter() handles for it.
    m_imageView->setFocusPolicy(Qt::StrongFocus);
    m_imageView->setDelegate(this);
    m_imageView->setToolTip(GMLocalizedString("Image Drag Destination Placeholder"));
    m_imageView->installEventFilter(this);
    form->addRow(GMLocalizedString("Add Word Picture Label"), m_imageView);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(window);
    m_addWordButton =
        buttons->addButton(GMLocalizedString("Add Word Button Title"), QDialogButtonBox::AcceptRole);
    m_addWordButton->setObjectName(QStringLiteral("addWordButton"));
    // Return adds, in any field of the panel.
    m_addWordButton->setDefault(true);
    m_addWordButton->setAutoDefault(true);
    // Only the click is connected, not the box's accepted signal to the dialog, so adding a word
    // does not close the panel.
    connect(m_addWordButton, &QPushButton::clicked, this, [this] { addNewWord(); });
    layout->addWidget(buttons);

    // Undo and Redo act on the document while no field has an edit of its own to take back.
    auto *undo = new QAction(window);
    undo->setShortcuts(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    // The undo manager is looked up at each use, because the panel can be given another document
    // after it is built.
    connect(undo, &QAction::triggered, this, [this] {
        if (GMUndoManager *manager = undoManager(); manager && manager->canUndo())
            manager->undo();
    });
    window->addAction(undo);
    auto *redo = new QAction(window);
    // eventFilter() tests for these same two combinations, so a change here has to be made there
    // as well.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo->setShortcutContext(Qt::WindowShortcut);
    connect(redo, &QAction::triggered, this, [this] {
        if (GMUndoManager *manager = undoManager(); manager && manager->canRedo())
            manager->redo();
    });
    window->addAction(redo);
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_sourceTextField),
                             static_cast<QLineEdit *>(m_targetTextField), m_commentsTextView})
        field->installEventFilter(this);

    // Qt places the second widget of each pair right behind the first, so the calls must follow
    // the chain from its start.
    QWidget::setTabOrder(m_sourceTextField, m_targetTextField);
    QWidget::setTabOrder(m_targetTextField, m_commentsTextView);
    QWidget::setTabOrder(m_commentsTextView, m_labelPopupButton);
    QWidget::setTabOrder(m_labelPopupButton, m_flagCheckBox);
    QWidget::setTabOrder(m_flagCheckBox, m_imageView);
    QWidget::setTabOrder(m_imageView, m_addWordButton);
    updateRecordButtons();
}

// Gives null while the main window controller is missing or of another type; callers have to
// check.
GMWordsController *GMAddWordController::wordsController() const
{
    auto *main = qobject_cast<GMMainWindowController *>(mainWindowController());
    return main ? main->wordsController() : nullptr;
}

void GMAddWordController::setDocument(LernixDocument *document)
{
    GMWindowController::setDocument(document);
    GMData *gmData = data();
    // Only a code the document has: the keyboard then switches while typing.
    if (gmData && !gmData->sourceLanguageCode().isEmpty())
        m_sourceTextField->setGmLanguageCode(gmData->sourceLanguageCode());
    if (gmData && !gmData->targetLanguageCode().isEmpty())
        m_targetTextField->setGmLanguageCode(gmData->targetLanguageCode());
    // Without data the fields keep their former placeholders, but the label list is still refilled
    // below.
    if (gmData) {
        m_sourceTextField->setPlaceholderText(gmData->sourceLanguage());
        m_targetTextField->setPlaceholderText(gmData->targetLanguage());
    }
    fillLabels();
}

// Rebuilds the ten entries, 0 to 9, each carrying its label number as item data. Without a
// document the bare numbers serve as titles, and label 0 has no icon. Pictures are added at single
// and double density.
void GMAddWordController::fillLabels()
{
    m_labelPopupButton->clear();
    GMDocumentLabels *labels = document() ? document()->labels() : nullptr;
    for (int label = 0; label <= 9; ++label) {
        QIcon icon;
        if (labels && label > 0)
            for (qreal ratio : {1.0, 2.0})
                if (const QImage image = data() ? data()->imageForLabel(label, ratio) : QImage();
                    !image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
        m_labelPopupButton->addItem(icon, labels ? labels->stringForLabel(label) : QString::number(label),
                                    qlonglong(label));
    }
    // clear() dropped the selection, so the remembered label is chosen again.
    setLabelIndex(m_labelIndex);
}

void GMAddWordController::showWindow()
{
    // Filled anew at every showing, so label names or pictures changed in the meantime appear.
    fillLabels();
    updateRecordButtons();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    makeSourceFirstResponder();
}

void GMAddWordController::setSourceText(const QString &text)
{
    m_sourceTextField->setText(text);
}

void GMAddWordController::makeSourceFirstResponder()
{
    m_sourceTextField->setFocus(Qt::OtherFocusReason);
}

void GMAddWordController::makeTargetFirstResponder()
{
    m_targetTextField->setFocus(Qt::OtherFocusReason);
}

void GMAddWordController::setFlagged(bool flagged)
{
    m_flagged = flagged;
    m_flagCheckBox->setChecked(flagged);
}

void GMAddWordController::setLabelIndex(qint64 label)
{
    // Values outside 0 to 9 are ignored and leave the current choice alone. The flag is not a
    // label here; it goes through setFlagged().
    if (label < 0 || label > 9)
        return;
    m_labelIndex = label;
    // Searches with the same type that fillLabels() stored. If the list has no entries yet, the
    // member still keeps the label and fillLabels() selects it later.
    const int index = m_labelPopupButton->findData(qlonglong(label));
    if (index >= 0)
        m_labelPopupButton->setCurrentIndex(index);
}

QString GMAddWordController::sourceRecordButtonTitle() const
{
    return m_sourceAudio.isEmpty() ? QStringLiteral("microphone") : QStringLiteral("lowvolume");
}

QString GMAddWordController::targetRecordButtonTitle() const
{
    return m_targetAudio.isEmpty() ? QStringLiteral("microphone") : QStringLiteral("lowvolume");
}

// Derives icon, text and tooltip from the two audio members, so it has to be called after every
// change to them. Without a recorder both buttons are disabled, even for a side that already has a
// recording.
void GMAddWordController::updateRecordButtons()
{
    const bool recorder = GMHasAudioRecorder();
    for (qint64 part : {1, 2}) {
        QToolButton *button = recordButton(part);
        const bool recorded = !(part == 1 ? m_sourceAudio : m_targetAudio).isEmpty();
        // The icon set has the speaker for a side with a recording.
        button->setIcon(
            recordButtonIcon(recorded ? QStringLiteral("speaker") : QStringLiteral("microphone")));
        button->setText(part == 1 ? sourceRecordButtonTitle() : targetRecordButtonTitle());
        // The text set above shows only when no icon could be drawn.
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        button->setToolTip(recorded ? GMLocalizedString("Add Word Recorded Tooltip")
                                    : GMLocalizedString("Add Word Record Tooltip"));
        button->setEnabled(recorder);
    }
}

void GMAddWordController::flashEmptyTarget()
{
    makeTargetFirstResponder();
    // A second call during a flash moves just the focus. Going on would remember the flash colour
    // as the normal palette and leave the field red for good.
    if (m_flashing)
        return;
    m_flashing = true;
    const QPalette remembered = m_targetTextField->palette();
    QPalette flash = remembered;
    flash.setColor(QPalette::Base, kEmptyTargetFlashColor);
    m_targetTextField->setPalette(flash);
    const QPointer<LernixTextField> field = m_targetTextField;
    // With this controller as context, the timer does nothing once the controller is gone; the
    // guarded pointer covers a field deleted earlier.
    QTimer::singleShot(kEmptyTargetFlashMilliseconds, this, [this, field, remembered] {
        m_flashing = false;
        if (field)
            field->setPalette(remembered);
    });
}

// Returns the inserted word, or null with nothing changed. An empty target flashes its field,
// while a missing page or context ends the call silently. An empty source is accepted, and so is a
// target of spaces alone, since the text is not trimmed.
GMWord *GMAddWordController::addNewWord()
{
    if (m_targetTextField->text().isEmpty()) {
        flashEmptyTarget();
        return nullptr;
    }
    auto *main = qobject_cast<GMMainWindowController *>(mainWindowController());
    GMPage *page = main ? main->currentPage() : nullptr;
    GMManagedObjectContext *context = managedObjectContext();
    if (!page || !context)
        return nullptr;
    GMWord *word = nullptr;
    {
        // Lives to the end of this block, so the word, its picture and its place on the page are
        // taken back by a single undo.
        const GMUndoGroup step(context, GMLocalizedString("Add Word"));
        word = GMWord::insertNewObjectInContext(context);
        word->setSourceWord(m_sourceTextField->text());
        word->setTargetWord(m_targetTextField->text());
        // Comment, recordings and picture are set only when there is something to store; otherwise
        // the new word keeps its defaults.
        if (!m_commentsTextView->text().isEmpty())
            word->setComment(m_commentsTextView->text());
        word->setLabel(m_labelIndex);
        word->setMark(m_flagged ? 1 : 0);
        if (!m_sourceAudio.isEmpty())
            word->setSourceAudio(m_sourceAudio);
        if (!m_targetAudio.isEmpty())
            word->setTargetAudio(m_targetAudio);
        if (!m_imageBytes.isEmpty()) {
            auto *file = GMImageFile::insertNewObjectInContext(context);
            // Decoded only for its width and height; the bytes themselves are stored unchanged.
            const QImage picture = QImage::fromData(m_imageBytes);
            file->setMimeType(QStringLiteral("image/png"));
            file->setData(m_imageBytes);
            file->setSize(m_imageBytes.size());
            file->setWidth(picture.width());
            file->setHeight(picture.height());
            word->setImageFile(file);
        }
        page->addWord(word);
    }
    // A failed permanent address only leaves the scroll below without effect.
    if (context->persistentStoreCoordinator() &&
        !context->persistentStoreCoordinator()->persistentStores().isEmpty())
        context->obtainPermanentIDsForObjects({word});
    context->processPendingChanges();
    if (GMWordsController *list = wordsController()) {
        list->wordsDidChange();
        // Read after the permanent IDs were requested, because the delayed lookup has to find the
        // word by this ID.
        const GMManagedObjectID wordID = word->objectID();
        const QPointer<GMWordsController> listed(list);
        // Waits for the event loop, so the scroll runs after this method has returned. It captures
        // the ID rather than the pointer: if the word is gone by then, for instance through an
        // undo, the lookup gives no word, the row stays -1 and nothing scrolls.
        QTimer::singleShot(0, this, [listed, wordID] {
            GMManagedObjectContext *wordContext = listed ? listed->managedObjectContext() : nullptr;
            auto *added =
                wordContext ? dynamic_cast<GMWord *>(wordContext->existingObjectWithID(wordID)) : nullptr;
            const int row = added ? listed->wordsModel()->rowOfWord(added) : -1;
            if (row >= 0 && listed->wordTableView())
                listed->wordTableView()->scrollTo(listed->wordsModel()->index(row, 0));
        });
    }
    // Comes last because it empties the fields and members that the word was filled from.
    clear();
    return word;
}

// Label and flag are left as they are, so they also apply to the next word until changed.
void GMAddWordController::clear()
{
    // Emptied without an undo history of their own: Undo in an empty field then takes back the
    // word just added.
    m_sourceTextField->setText({});
    m_targetTextField->setText({});
    m_commentsTextView->setText({});
    setImageBytes({});
    m_sourceAudio.clear();
    m_targetAudio.clear();
    updateRecordButtons();
    makeSourceFirstResponder();
}

// Opens the recorder next to the button of the given side and passes along a recording not yet
// stored in a word. The result comes back through the callback; other part numbers do nothing.
void GMAddWordController::openAudioRecorder(qint64 part)
{
    if (part != 1 && part != 2)
        return;
    GMAudioRecordingRequest request;
    request.part = part;
    request.pendingAudio = part == 1 ? m_sourceAudio : m_targetAudio;
    QToolButton *button = recordButton(part);
    request.anchor = button;
    request.anchorRect = button->rect();
    // The recorder may answer after this controller is destroyed, so the callback holds a guarded
    // pointer instead of this.
    const QPointer<GMAddWordController> self(this);
    request.recorded = [self, part](const QByteArray &audio) {
        if (self)
            self->soundRecorderRecordedAudio(part, audio);
    };
    GMOpenAudioRecorder(request);
}

// Keeps the audio in the panel until addNewWord() stores it. Empty audio removes the side's
// recording, and its button returns to the microphone.
void GMAddWordController::soundRecorderRecordedAudio(qint64 part, const QByteArray &audio)
{
    if (part == 1)
        m_sourceAudio = audio;
    else if (part == 2)
        m_targetAudio = audio;
    else
        return;
    updateRecordButtons();
}

// The one place that changes the picture, which keeps the stored bytes and the preview together.
// Empty bytes clear both.
void GMAddWordController::setImageBytes(const QByteArray &bytes)
{
    m_imageBytes = bytes;
    m_imageView->setImage(bytes.isEmpty() ? QImage() : QImage::fromData(bytes));
}

bool GMAddWordController::setImageFile(const QString &path)
{
    const QByteArray bytes = GMWordsController::storablePictureOfFile(path);
    // A file that yields no storable picture leaves the present one in place.
    if (bytes.isEmpty())
        return false;
    setImageBytes(bytes);
    return true;
}

// A null image clears the picture, since pngOfPicture() then returns empty bytes.
void GMAddWordController::setImage(const QImage &image)
{
    setImageBytes(pngOfPicture(image));
}

void GMAddWordController::imageViewDidReceiveDraggedImageFile(LernixImageView *, const QString &path)
{
    setImageFile(path);
}

void GMAddWordController::removeImage(QObject *)
{
    setImageBytes({});
}

// Does two jobs: it takes pictures pasted into the image view, and it decides whether undo and
// redo keys belong to a text field or to the document. Everything else goes on to the base class.
bool GMAddWordController::eventFilter(QObject *watched, QEvent *event)
{
    // A picture pasted into the well, as PNG, TIFF or any image the clipboard holds.
    if (watched == m_imageView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        const QMimeData *pasted = QGuiApplication::clipboard()->mimeData();
        QImage image;
        // Encoded PNG, then TIFF, is preferred to the clipboard's ready-made image; the first
        // format on offer is the one used.
        if (pasted && pasted->hasFormat(QStringLiteral("image/png")))
            image = QImage::fromData(pasted->data(QStringLiteral("image/png")), "PNG");
        else if (pasted && pasted->hasFormat(QStringLiteral("image/tiff")))
            image = QImage::fromData(pasted->data(QStringLiteral("image/tiff")), "TIFF");
        else if (pasted && pasted->hasImage())
            image = qvariant_cast<QImage>(pasted->imageData());
        if (!image.isNull())
            setImage(image);
        // The paste key is used up even when the clipboard holds no picture, and the current one
        // then stays.
        return true;
    }
    // A field with nothing of its own to undo or redo leaves the keys to the document.
    if (auto *field = qobject_cast<QLineEdit *>(watched);
        field && event->type() == QEvent::ShortcutOverride) {
        // Qt sends ShortcutOverride before it runs a shortcut, and a line edit that accepts it
        // keeps the key for itself.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        // The two fixed combinations are tested besides the platform's own redo keys, because the
        // redo action answers to both on every platform.
        const bool redo = key->matches(QKeySequence::Redo) ||
                          key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
                          key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
        // Returning true hides the event from the field, and leaving it ignored lets the window's
        // action run. After typing, Ctrl+Z still undoes the typing; right after a word was added
        // the emptied fields have no history, so it takes back the word.
        if ((undo && !field->isUndoAvailable()) || (redo && !field->isRedoAvailable())) {
            event->ignore();
            return true;
        }
    }
    return GMWindowController::eventFilter(watched, event);
}
