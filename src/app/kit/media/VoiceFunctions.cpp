/*
 * Filters the speech engine's voices down to those a user may choose and turns them into a grouped
 * menu and a combo box. Lookups go through GMAvailableVoices, which gives a replacement list when
 * one is set and otherwise the engine's voices, read once. For the menu, GMVoiceMenuItems builds a
 * flat list, GMFillVoicePopUp puts it into the combo box, and GMVoicePopUpIndex and
 * GMVoicePopUpIdentifier translate between stored identifiers and its rows.
 */
#include "kit/media/VoiceFunctions.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMSpeechSynthesizer.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <optional>

namespace {

std::optional<QList<GMVoice>> &replacedVoices()
{
    static std::optional<QList<GMVoice>> voices;
    return voices;
}

// Cuts at the first underscore or hyphen and lowers the case, so "en_GB" and "EN-us" both give
// "en".
QString voiceLanguagePart(const QString &code)
{
    return code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

} // namespace

QList<GMVoice> GMUsableVoices(const QList<GMVoice> &voices)
{
    QList<GMVoice> usable;
    for (const GMVoice &voice : voices)
        if (voice.gender == GMVoice::Male || voice.gender == GMVoice::Female)
            usable.append(voice);
    return usable.isEmpty() ? voices : usable;
}

static bool &engineVoicesRead()
{
    static bool read = false;
    return read;
}

const QList<GMVoice> &GMAvailableVoices()
{
    if (replacedVoices())
        return *replacedVoices();
    // Filled by the first call that finds no replacement, so the engine is not asked while one is
    // set.
    static const QList<GMVoice> voices = GMUsableVoices(GMEngineVoices());
    engineVoicesRead() = true;
    return voices;
}

bool GMAvailableVoicesAreRead()
{
    return replacedVoices() || engineVoicesRead();
}

// The two voice lookups return pointers into the list in force, so a pointer taken from a
// replacement must not be used after this call changes or drops it.
void GMSetAvailableVoices(const std::optional<QList<GMVoice>> &voices)
{
    replacedVoices() = voices;
}

const GMVoice *GMVoiceForLanguage(const QString &languageCode)
{
    const QString language = voiceLanguagePart(languageCode);
    if (language.isEmpty())
        return nullptr;
    for (const GMVoice &voice : GMAvailableVoices())
        if (voiceLanguagePart(voice.locale.name()) == language)
            return &voice;
    return nullptr;
}

const GMVoice *GMAvailableVoiceWithIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    for (const GMVoice &voice : GMAvailableVoices())
        if (voice.identifier == identifier)
            return &voice;
    return nullptr;
}

QString GMVoiceLocaleTitle(const QLocale &locale)
{
    const QString language = QLocale::languageToString(locale.language());
    if (locale.territory() == QLocale::AnyTerritory)
        return language;
    return QStringLiteral("%1 (%2)").arg(language, QLocale::territoryToString(locale.territory()));
}

QList<GMVoiceMenuItem> GMVoiceMenuItems(const QList<GMVoice> &voices)
{
    QList<GMVoiceMenuItem> items{
        {GMVoiceMenuItem::NoVoice, GMLocalizedString("No Voice"), QVariant()},
        {GMVoiceMenuItem::DefaultVoice, GMLocalizedString("Default Voice"), kGMDefaultVoiceIdentifier},
        {GMVoiceMenuItem::Separator, QString(), QVariant()},
    };
    struct Record
    {
        QString localeTitle;
        QString localeName;
        // Points into the caller's list, which outlives the records.
        const GMVoice *voice;
    };
    QList<Record> records;
    for (const GMVoice &voice : voices)
        records.append({GMVoiceLocaleTitle(voice.locale), voice.locale.name(), &voice});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &a, const Record &b) { return a.localeTitle < b.localeTitle; });
    QString lastLocale;
    bool hasHeader = false;
    for (const Record &record : std::as_const(records)) {
        // The flag gives the first record a header whatever its locale name; after that a header
        // comes at each change of name. Voices of en_GB, en_GB and en_US give two headers.
        if (!hasHeader || record.localeName != lastLocale) {
            items.append({GMVoiceMenuItem::Header, record.localeTitle, QVariant()});
            lastLocale = record.localeName;
            hasHeader = true;
        }
        items.append({GMVoiceMenuItem::Voice, record.voice->name, record.voice->identifier});
    }
    return items;
}

void GMFillVoicePopUp(QComboBox *popUp, const QList<GMVoiceMenuItem> &items)
{
    popUp->clear();
    auto *model = qobject_cast<QStandardItemModel *>(popUp->model());
    for (const GMVoiceMenuItem &item : items) {
        if (item.kind == GMVoiceMenuItem::Separator) {
            popUp->insertSeparator(popUp->count());
            continue;
        }
        // The indent is in the shown text only; lookups go by the item data, so it does not
        // disturb them.
        popUp->addItem(item.kind == GMVoiceMenuItem::Voice ? QStringLiteral("    ") + item.title : item.title,
                       item.representedObject);
        // Without flags the header is neither enabled nor selectable, and GMVoicePopUpIndex knows
        // it by that.
        if (item.kind == GMVoiceMenuItem::Header && model)
            model->item(popUp->count() - 1)->setFlags(Qt::NoItemFlags);
    }
}

int GMVoicePopUpIndex(const QComboBox *popUp, const QString &identifier)
{
    const auto *model = qobject_cast<const QStandardItemModel *>(popUp->model());
    for (int index = 0; index < popUp->count(); ++index) {
        // A header has a text and no data, just as "No Voice" has, so the missing enabled flag is
        // what tells them apart.
        if (model && !(model->item(index)->flags() & Qt::ItemIsEnabled))
            continue;
        const QVariant object = popUp->itemData(index);
        // The separator has no data either; only "No Voice" has a text and none.
        if (identifier.isEmpty() ? (!object.isValid() && !popUp->itemText(index).isEmpty())
                                 : object.toString() == identifier)
            return index;
    }
    return -1;
}

QString GMVoicePopUpIdentifier(const QComboBox *popUp, int index)
{
    return popUp->itemData(index).toString();
}
