#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

class QComboBox;

// A voice of the speech engine. Its identifier is its name, as languages store it.
struct GMVoice
{
    enum Gender { NoGender, Male, Female };
    QString identifier;
    QString name;
    QLocale locale;
    Gender gender = NoGender;
};

// The represented object of the menu's "Default Voice": the engine's voice for the language.
inline const QString kGMDefaultVoiceIdentifier = QStringLiteral("--");

// The voices a user may choose, in the engine's order: those with a male or female voice. An
// engine that tells no voice's gender would leave none, so then all of its voices count.
QList<GMVoice> GMUsableVoices(const QList<GMVoice> &voices);
// The usable voices of this machine's engine, read once for the process.
const QList<GMVoice> &GMAvailableVoices();
// Whether GMAvailableVoices answers without asking the engine.
bool GMAvailableVoicesAreRead();
// Puts a list in place of the engine's (tests); an empty optional restores the engine's.
void GMSetAvailableVoices(const std::optional<QList<GMVoice>> &voices);
// The first usable voice whose locale's language is the code ("en" finds "en_GB" and "en_US"
// alike, in the engine's order); null for none.
const GMVoice *GMVoiceForLanguage(const QString &languageCode);
// The usable voice of that identifier; null for one this machine does not have.
const GMVoice *GMAvailableVoiceWithIdentifier(const QString &identifier);

// One item of a voice menu: "No Voice" (no represented object), "Default Voice" ("--"), a
// separator, then per language a disabled header and its voices (their identifiers).
struct GMVoiceMenuItem
{
    enum Kind { NoVoice, DefaultVoice, Separator, Header, Voice };
    Kind kind = Voice;
    QString title;
    QVariant representedObject;
};
// The voices grouped under their locale's name in the user's language, the groups sorted by
// that name; voices of the same name keep the engine's order.
QList<GMVoiceMenuItem> GMVoiceMenuItems(const QList<GMVoice> &voices);
// The name a voice's group is shown under: "English (United Kingdom)".
QString GMVoiceLocaleTitle(const QLocale &locale);
// A pop-up of the menu's items; headers and the separator cannot be chosen. The item data
// is the represented object.
void GMFillVoicePopUp(QComboBox *popUp, const QList<GMVoiceMenuItem> &items);
// The index of the pop-up's item of that stored identifier (an empty one is "No Voice"); -1
// for an identifier no item has.
int GMVoicePopUpIndex(const QComboBox *popUp, const QString &identifier);
// The identifier the item at that index stands for: empty for "No Voice".
QString GMVoicePopUpIdentifier(const QComboBox *popUp, int index);
