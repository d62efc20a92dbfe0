/*
 * Lays out the general options and binds each control to a preference key, so that the bindings
 * carry values between control and store. The companion server switch is the exception: it is
 * wired by hand, because the services passed in may supply functions that report and change the
 * running state. With those functions the switch follows the server, and without them it acts on
 * the stored preference like a plain check box.
 */
#include "shell/preferences/GMGeneralPreferencesPane.h"

#include "foundation/text/GMLocalizedString.h"
#include "shell/preferences/GMPreferenceBindings.h"
#include "shell/preferences/LernixPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

GMGeneralPreferencesPane::GMGeneralPreferencesPane(GMPreferenceBindings *bindings,
                                                   const LernixPreferencesServices &services, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("generalPreferences"));
    auto *layout = new QVBoxLayout(this);

    auto *starting =
        new QCheckBox(GMLocalizedString("Show the starting point when no document is open"), this);
    bindings->bindCheckBox(starting, QStringLiteral("StartingPoint"));
    layout->addWidget(starting);

    // The switch starts or stops the server at once, as the File menu's item does.
    auto *serve =
        new QCheckBox(GMLocalizedString("Serve the library to companion devices on this network"), this);
    serve->setObjectName(QStringLiteral("startHttpServer"));
    // Copied out of services, which is only a reference, because the lambdas below run long after
    // the constructor has returned.
    const auto serving = services.servesCompanionDevices;
    bindings->bind(serve, QStringLiteral("startHttpServer"), GMPreferenceBindings::Defaults,
                   [serve, serving](const QVariant &stored) {
                       // setChecked emits toggled when the state changes. Unblocked, merely
                       // showing the state would run the handler below and switch the server or
                       // write the preference.
                       const QSignalBlocker blocker(serve);
                       // The reported state wins over the stored one: if the preference says true
                       // but serving() returns false, the box is unchecked. The stored value
                       // counts only when no such function was supplied.
                       serve->setChecked(serving ? serving() : stored.toBool());
                   });
    const auto setServing = services.setServesCompanionDevices;
    // Runs for a change made by the user, as the display path blocks the signal. When a setter
    // exists the pane writes no preference itself and leaves that to the setter.
    connect(serve, &QCheckBox::toggled, this, [bindings, setServing](bool on) {
        if (setServing)
            setServing(on);
        else
            bindings->setValue(on, QStringLiteral("startHttpServer"), GMPreferenceBindings::Defaults);
    });
    layout->addWidget(serve);

    auto *search = new QGroupBox(GMLocalizedString("The word search looks in"), this);
    auto *searchLayout = new QVBoxLayout(search);
    // Each pair holds a preference key and a title key. The title is translated in the loop, while
    // the preference key must stay as it is in every language.
    const std::pair<const char *, const char *> categories[] = {
        {"LXSearchSources", GMLocalizedKey("Search Sources")},
        {"LXSearchTargets", GMLocalizedKey("Search Targets")},
        {"LXSearchComments", GMLocalizedKey("Search Comments")},
    };
    for (const auto &[key, title] : categories) {
        auto *box = new QCheckBox(GMLocalizedString(title), search);
        // Passes the scope for document and defaults together, unlike the server switch, which
        // names the defaults alone.
        bindings->bindCheckBox(box, QString::fromLatin1(key), GMPreferenceBindings::DocumentAndDefaults);
        searchLayout->addWidget(box);
    }
    layout->addWidget(search);

    auto *output = new QGroupBox(GMLocalizedString("Word Lists Exported and Printed"), this);
    auto *form = new QFormLayout(output);
    auto *format = new QComboBox(output);
    // Each item carries a number as its data, separate from the translated title, so the meaning
    // of a choice does not depend on the language.
    format->addItem(GMLocalizedString("Tab-separated text"), 0);
    format->addItem(GMLocalizedString("CSV"), 1);
    bindings->bindComboBox(format, QStringLiteral("exportFormat"));
    form->addRow(GMLocalizedString("Export format:"), format);
    auto *exportComments = new QCheckBox(GMLocalizedString("Export comments"), output);
    bindings->bindCheckBox(exportComments, QStringLiteral("exportComments"));
    form->addRow(exportComments);
    auto *exportPages = new QCheckBox(GMLocalizedString("Export page names"), output);
    bindings->bindCheckBox(exportPages, QStringLiteral("exportPageNames"));
    form->addRow(exportPages);
    auto *printComments = new QCheckBox(GMLocalizedString("Print comments"), output);
    bindings->bindCheckBox(printComments, QStringLiteral("printComments"));
    form->addRow(printComments);
    auto *pageNumbers = new QCheckBox(GMLocalizedString("Print page numbers"), output);
    bindings->bindCheckBox(pageNumbers, QStringLiteral("printPageNumbers"));
    form->addRow(pageNumbers);
    auto *listSize = new QDoubleSpinBox(output);
    // Range and decimals are set before the binding, because the spin box fits any value it is
    // given to them: 4 becomes 6, and 11.04 becomes 11.0.
    listSize->setRange(6, 72);
    listSize->setDecimals(1);
    // Qt puts the suffix directly behind the number, so the space is added here and the box reads
    // "12.0 pt".
    listSize->setSuffix(QLatin1Char(' ') + GMLocalizedString("pt"));
    bindings->bindDoubleSpinBox(listSize, QStringLiteral("printListFontSize"));
    form->addRow(GMLocalizedString("Printed list font size:"), listSize);
    auto *unit = new QComboBox(output);
    // Row and data agree for each unit, so Inches is 1 by either measure. A unit inserted in the
    // middle would break that match.
    unit->addItem(GMLocalizedString("Centimetres"), 0);
    unit->addItem(GMLocalizedString("Inches"), 1);
    unit->addItem(GMLocalizedString("Points"), 2);
    unit->addItem(GMLocalizedString("Millimetres"), 3);
    bindings->bindComboBox(unit, QStringLiteral("sizeUnit"));
    form->addRow(GMLocalizedString("Sizes in:"), unit);
    layout->addWidget(output);
    layout->addStretch(1);
}
