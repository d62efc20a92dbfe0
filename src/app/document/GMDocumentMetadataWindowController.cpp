/*
 * Shows a document's title, author, languages, voices, comments and live counts in a modal sheet,
 * and writes the edits back as a single undo step when the user confirms. setDocument() fills the
 * fields and remembers which voices it showed; accept() calls writeChanges(), which compares the
 * fields with the document and touches only what differs. The remembered voices tell a voice the
 * user picked from one that merely followed the language, so they have to be renewed whenever the
 * code itself selects a voice. Languages are plain names in the document, while their voices sit
 * on language objects, which may exist both in the library's store and in the document's.
 */
#include "document/GMDocumentMetadataWindowController.h"

#include "document/GMMainWindowController.h"
#include "document/LanguageSpeechFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMVoicePopUp.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "store/GMUndoGroup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace {

GMVoicePopUp *makeVoicePopUp(QWidget *parent, const QString &name)
{
    auto *popUp = new GMVoicePopUp(parent);
    popUp->setObjectName(name);
    return popUp;
}

QComboBox *makeLanguageCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    // A name the catalogue lacks may be typed: it becomes a new language.
    combo->setEditable(true);
    // Typed text stays in the edit field and is not added to the list on Enter; the name is taken
    // from the field when the sheet is confirmed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(18);
    return combo;
}

void fillLanguageCombo(QComboBox *combo, const QString &current)
{
    // Clearing and refilling changes the current text, so the language handlers of the sheet can
    // run in the middle of this. setDocument() therefore sets the voices only after both boxes are
    // filled.
    combo->clear();
    QStringList names = GMMainWindowController::catalogueLanguageNames();
    // A language the catalogue lacks is put first, so that the user can return to it after trying
    // another.
    if (!current.isEmpty() && !names.contains(current))
        names.prepend(current);
    combo->addItems(names);
    combo->setCurrentText(current);
}

// The counts as the document has them now: the stored ones are brought up to date only when
// the document closes, and writing them here would be an edit of the user's.
QString liveStatistics(GMData *data)
{
    GMManagedObjectContext *context = data->managedObjectContext();
    const auto count = [&](const QString &format) {
        // A negative count, as from a failed fetch, is shown as 0.
        return std::max<qint64>(
            0, GMWord::countOfObjectsInContext(context, GMPredicate::format(format, {data})));
    };
    const qint64 words = count(QStringLiteral("page.document == %@"));
    const qint64 images = count(QStringLiteral("page.document == %@ AND imageFile != nil"));
    // A word with both a source and a target sound counts once, so this is the number of words
    // with sound, not of sound files.
    const qint64 audio =
        count(QStringLiteral("page.document == %@ AND (sourceAudioFile != nil OR targetAudioFile != nil)"));
    return GMData::attributedStringForStatisticsWithWords(words, images, audio, data->title(), data->author())
        .toHtml();
}

} // namespace

GMDocumentMetadataWindowController::GMDocumentMetadataWindowController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("documentInfoSheet"));
    setWindowTitle(GMLocalizedString("Document Info"));
    // A window-modal sheet blocks its parent only; without a parent there is nothing to attach to,
    // and the whole application is blocked instead.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("documentTitleField"));
    m_authorField = new QLineEdit(this);
    m_authorField->setObjectName(QStringLiteral("documentAuthorField"));
    m_sourceLanguageCombo = makeLanguageCombo(this);
    m_sourceLanguageCombo->setObjectName(QStringLiteral("sourceLanguageCombo"));
    m_targetLanguageCombo = makeLanguageCombo(this);
    m_targetLanguageCombo->setObjectName(QStringLiteral("targetLanguageCombo"));
    m_sourceVoicePopup = makeVoicePopUp(this, QStringLiteral("sourceVoicePopup"));
    m_targetVoicePopup = makeVoicePopUp(this, QStringLiteral("targetVoicePopup"));
    m_commentsField = new QPlainTextEdit(this);
    m_commentsField->setObjectName(QStringLiteral("documentCommentsField"));
    // Tab moves on to the next field, as in the single-line fields, and is not typed into the
    // comments.
    m_commentsField->setTabChangesFocus(true);
    m_commentsField->setMinimumHeight(m_commentsField->fontMetrics().lineSpacing() * 5);
    m_statisticsLabel = new QLabel(this);
    m_statisticsLabel->setObjectName(QStringLiteral("documentStatisticsLabel"));
    m_statisticsLabel->setAlignment(Qt::AlignCenter);
    m_statisticsLabel->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(GMLocalizedString("Title:"), m_titleField);
    form->addRow(GMLocalizedString("Author:"), m_authorField);
    form->addRow(GMLocalizedString("Source language:"), m_sourceLanguageCombo);
    form->addRow(GMLocalizedString("Source voice:"), m_sourceVoicePopup);
    form->addRow(GMLocalizedString("Target language:"), m_targetLanguageCombo);
    form->addRow(GMLocalizedString("Target voice:"), m_targetVoicePopup);
    form->addRow(GMLocalizedString("Comments:"), m_commentsField);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    m_doneButton = buttons->addButton(GMLocalizedString("Done"), QDialogButtonBox::AcceptRole);
    m_doneButton->setDefault(true);
    // Only the Done button leads to accept() and so to any writing; Cancel closes the sheet and
    // leaves the document as it was.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_statisticsLabel);
    layout->addWidget(buttons);
    // The sheet keeps its size: its fields do not gain from a larger one.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Another language shows its own voice, until the user chooses one.
    connect(m_sourceLanguageCombo, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // Equal voices mean the user has not picked one. If the sheet showed voice A and the new
        // language has B, B is selected and remembered, and the next change of language may
        // replace it again. Once the user picks C, it differs from the remembered B and stays
        // through later language changes. This runs at each keystroke too; a half-typed name that
        // matches no language leaves the voice alone.
        if (m_sourceVoicePopup->selectedVoice() == m_shownSourceVoice) {
            selectVoiceOfLanguage(m_sourceVoicePopup, name.trimmed());
            m_shownSourceVoice = m_sourceVoicePopup->selectedVoice();
        }
    });
    // The same rule for the target side, with its own remembered voice, so picking a voice for one
    // language does not hold the other.
    connect(m_targetLanguageCombo, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (m_targetVoicePopup->selectedVoice() == m_shownTargetVoice) {
            selectVoiceOfLanguage(m_targetVoicePopup, name.trimmed());
            m_shownTargetVoice = m_targetVoicePopup->selectedVoice();
        }
    });
}

// Can be called again for another document; a null one empties the fields. The order matters:
// languages first, then the voices that depend on them, and the remembered voices last.
void GMDocumentMetadataWindowController::setDocument(LernixDocument *document)
{
    m_document = document;
    GMData *data = document ? document->gmData() : nullptr;
    m_titleField->setText(data ? data->title() : QString());
    m_authorField->setText(data ? data->author() : QString());
    fillLanguageCombo(m_sourceLanguageCombo, data ? data->sourceLanguage() : QString());
    fillLanguageCombo(m_targetLanguageCombo, data ? data->targetLanguage() : QString());
    // Back to the first item, because selectVoiceOfLanguage() changes nothing for an unknown
    // language and the voice of the document shown before would remain.
    m_sourceVoicePopup->setCurrentIndex(0);
    m_targetVoicePopup->setCurrentIndex(0);
    selectVoiceOfLanguage(m_sourceVoicePopup, sourceLanguageName());
    selectVoiceOfLanguage(m_targetVoicePopup, targetLanguageName());
    // Read back from the pop-ups rather than from the languages, since a later comparison is with
    // what the pop-up really holds.
    m_shownSourceVoice = m_sourceVoicePopup->selectedVoice();
    m_shownTargetVoice = m_targetVoicePopup->selectedVoice();
    m_commentsField->setPlainText(data ? data->comments() : QString());
    m_statisticsLabel->setText(data ? liveStatistics(data) : QString());
    m_titleField->setFocus();
    m_titleField->selectAll();
}

QString GMDocumentMetadataWindowController::sourceLanguageName() const
{
    // Trimmed here so that a typed " French " is found as "French" and does not become a second
    // language.
    return m_sourceLanguageCombo->currentText().trimmed();
}

QString GMDocumentMetadataWindowController::targetLanguageName() const
{
    return m_targetLanguageCombo->currentText().trimmed();
}

void GMDocumentMetadataWindowController::accept()
{
    // Written before the dialog finishes, so whoever waits for the accepted signal finds the
    // document already changed.
    writeChanges();
    QDialog::accept();
}

void GMDocumentMetadataWindowController::writeChanges()
{
    GMData *data = m_document ? m_document->gmData() : nullptr;
    if (!data)
        return;
    const QString title = m_titleField->text().trimmed();
    const QString author = m_authorField->text().trimmed();
    const QString comments = m_commentsField->toPlainText();
    const QString source = sourceLanguageName();
    const QString target = targetLanguageName();
    // An emptied language field is no change: the document keeps the language it has.
    const bool sourceChanges = !source.isEmpty() && source != data->sourceLanguage();
    const bool targetChanges = !target.isEmpty() && target != data->targetLanguage();
    const bool languagesChange = sourceChanges || targetChanges;
    // Compared with the voices remembered by the sheet, so a voice that only followed a new
    // language does not count as the user's choice.
    const bool voicesChange = m_sourceVoicePopup->selectedVoice() != m_shownSourceVoice ||
                              m_targetVoicePopup->selectedVoice() != m_shownTargetVoice;
    // Leaving before the undo group is opened means that Done without an edit adds no step to the
    // undo menu.
    if (title == data->title() && author == data->author() && comments == data->comments() &&
        !languagesChange && !voicesChange)
        return;
    GMManagedObjectContext *context = data->managedObjectContext();
    // Kept now because the setters below overwrite the names, and the cleanup at the end needs
    // them.
    const QString oldSource = data->sourceLanguage();
    const QString oldTarget = data->targetLanguage();
    // The group lasts until the method returns, so all edits of the document's context below are
    // undone together, including added and deleted languages. Giving it a smaller scope would
    // split them.
    const GMUndoGroup step(context, GMLocalizedString("Change Document Info"));
    if (title != data->title())
        data->setTitle(title);
    if (author != data->author())
        data->setAuthor(author);
    if (comments != data->comments())
        data->setComments(comments);
    // A typed name becomes a language of the document's store before the document takes it.
    if (!source.isEmpty() && source != data->sourceLanguage()) {
        // Each language is handled by itself, so changing only the source adds no target language.
        GMLanguage::eventuallyAddLanguage(source, context);
        data->setSourceLanguage(source);
    }
    if (!target.isEmpty() && target != data->targetLanguage()) {
        GMLanguage::eventuallyAddLanguage(target, context);
        data->setTargetLanguage(target);
    }
    // The document's language is read again after the setters: this is the new name if it changed,
    // and the stored one if the field was left empty.
    writeVoice(m_sourceVoicePopup, m_shownSourceVoice, data->sourceLanguage(), sourceChanges);
    writeVoice(m_targetVoicePopup, m_shownTargetVoice, data->targetLanguage(), targetChanges);
    // A language left behind goes when no document of the store names it any more; in the same
    // step, so that Undo brings it back with its settings.
    if (!source.isEmpty() && source != oldSource)
        eventuallyDeleteLanguageWithName(oldSource, context);
    // Both checks come after both new names are set. If English to French becomes French to
    // German, French is still in use as the source and stays, while English goes unless another
    // document names it. Checking earlier would judge by the old names.
    if (!target.isEmpty() && target != oldTarget)
        eventuallyDeleteLanguageWithName(oldTarget, context);
    // Changes of title, author, comments or voice alone do not post this.
    if (languagesChange)
        GMNotificationCenter::defaultCenter().post(kLXLanguageNamesDidChangeNotification);
}

// Returns true only when the language was really deleted; an empty name, a missing context, an
// unknown language or one still in use gives false.
bool GMDocumentMetadataWindowController::eventuallyDeleteLanguageWithName(const QString &name,
                                                                          GMManagedObjectContext *context)
{
    if (name.isEmpty() || !context)
        return false;
    GMLanguage *language = GMLanguage::findLanguageWithName(name, context);
    if (!language)
        return false;
    // A language counts as used in either role, so the name is matched against both fields.
    const qint64 users = GMData::countOfObjectsInContext(
        context,
        GMPredicate::format(QStringLiteral("sourceLanguage == %@ OR targetLanguage == %@"), {name, name}));
    // A count that failed is no proof that nobody uses it.
    if (users != 0)
        return false;
    context->deleteObject(language);
    return true;
}

// The language as speaking finds it (the library's) and the document's own, when they differ.
static QList<GMLanguage *> voiceLanguagesNamed(const QString &name, GMManagedObjectContext *documentContext)
{
    QList<GMLanguage *> found;
    // The library comes first on purpose: the caller that shows a voice takes the first language
    // found.
    for (GMManagedObjectContext *context : {LernixDocument::libraryContext(), documentContext}) {
        GMLanguage *language =
            context && !name.isEmpty() ? GMLanguage::findLanguageWithName(name, context) : nullptr;
        // When the document's context is the library's own, both rounds find the same object; it
        // is listed once.
        if (language && !found.contains(language))
            found.append(language);
    }
    return found;
}

void GMDocumentMetadataWindowController::selectVoiceOfLanguage(GMVoicePopUp *popUp,
                                                               const QString &languageName)
{
    GMData *data = m_document ? m_document->gmData() : nullptr;
    const QList<GMLanguage *> languages =
        voiceLanguagesNamed(languageName, data ? data->managedObjectContext() : nullptr);
    // An unknown language, such as a name being typed, leaves the selection as it is.
    if (languages.isEmpty())
        return;
    // If the library and the document hold different voices for the language, the library's is the
    // one shown.
    popUp->selectVoice(languages.first()->voiceIdentifier());
}

// Tells three cases apart: a voice the user picked is stored, a new language without a picked
// voice has one looked up, and with neither nothing is written.
void GMDocumentMetadataWindowController::writeVoice(GMVoicePopUp *popUp, const QString &shownVoice,
                                                    const QString &languageName, bool languageChanged)
{
    GMData *data = m_document ? m_document->gmData() : nullptr;
    const QList<GMLanguage *> languages =
        voiceLanguagesNamed(languageName, data ? data->managedObjectContext() : nullptr);
    // The remembered voice follows each automatic selection, so a difference here can only come
    // from the user's own choice.
    if (popUp->selectedVoice() == shownVoice) {
        // A language newly chosen finds a voice of its own, leaving a stored one alone.
        if (languageChanged)
            for (GMLanguage *language : languages)
                GMFindVoice(language);
        return;
    }
    const QString identifier = popUp->selectedVoice();
    // The choice goes to the library's language and to the document's, so that both agree
    // afterwards; one that already has the voice is skipped and not marked as changed.
    for (GMLanguage *language : languages)
        if (language->voiceIdentifier() != identifier)
            language->setVoiceIdentifier(identifier);
}
