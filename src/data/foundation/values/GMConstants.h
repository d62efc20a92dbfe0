/*
 * Defines font size limits and fixed texts: names, identifiers, file names and service types. The
 * numbers are compile-time constants, while each QString is an inline variable, one object shared
 * by the translation units of a binary.
 */
#pragma once

#include <QString>

// Constants shared by every deliverable (the importer compiles its own copy).

inline constexpr double kGMFontSizeMinimum = 10.0;
inline constexpr double kGMFontSizeDefault = 16.0;
inline constexpr double kGMFontSizeMaximum = 42.0;
// The tester sizes have a floor and a default of their own, 14 and 22 against 10 and 16, but no
// maximum.
inline constexpr double kGMFontSizeTesterMinimum = 14.0;
inline constexpr double kGMFontSizeTesterDefault = 22.0;

// From here to kGMIOSCommentTextColor each text repeats its constant's name, leading k included.
inline const QString kGMIOSSourceFontFamilyName = QStringLiteral("kGMIOSSourceFontFamilyName");
inline const QString kGMIOSTargetFontFamilyName = QStringLiteral("kGMIOSTargetFontFamilyName");
inline const QString kGMIOSCommentFontFamilyName = QStringLiteral("kGMIOSCommentFontFamilyName");
inline const QString kGMIOSSourceFontSize = QStringLiteral("kGMIOSSourceFontSize");
inline const QString kGMIOSTargetFontSize = QStringLiteral("kGMIOSTargetFontSize");
inline const QString kGMIOSCommentFontSize = QStringLiteral("kGMIOSCommentFontSize");
inline const QString kGMIOSSourceTestFontSize = QStringLiteral("kGMIOSSourceTestFontSize");
inline const QString kGMIOSTargetTestFontSize = QStringLiteral("kGMIOSTargetTestFontSize");
inline const QString kGMIOSCommentTestFontSize = QStringLiteral("kGMIOSCommentTestFontSize");
inline const QString kGMIOSCommentTextColor = QStringLiteral("kGMIOSCommentTextColor");
// Here the text drops the leading k, so a search for the constant's name does not find the text.
inline const QString kGMSettingWordTableViewVisibleColumns =
    QStringLiteral("GMSettingWordTableViewVisibleColumns");

// StoreURLFromPath spells this file and the folder below in a literal of its own,
// "StoreContent.nosync/persistentStore"; change both places together.
inline const QString kGMDocumentStoreFileName = QStringLiteral("persistentStore");
inline const QString kGMDocumentStoreFolderName = QStringLiteral("StoreContent.nosync");
// The native package's type, as the program and the search-index importer know it.
inline const QString kGMNativeDocumentTypeIdentifier = QStringLiteral("org.glossmere.glossmere.glosm");
inline const QString kGMUbiquityContentNameKey = QStringLiteral("GlossmereContent");
inline const QString kGMUbiquityContainerIdentifier = QStringLiteral("GM7Q2XK4LP.org.glossmere.Glossmere");
inline const QString kGMGroupIdentifier = QStringLiteral("GM7Q2XK4LP.group.org.glossmere.Glossmere");

inline const QString kGMNetServiceTypeGlossmere = QStringLiteral("_glossmere._tcp.");
inline const QString kGMNetServiceTypeHTTP = QStringLiteral("_http._tcp.");

// This text has no leading k while the next one keeps it; code that spells either by hand must
// match the text.
inline const QString kGMNotificationDidChangeSelectedPages =
    QStringLiteral("GMNotificationDidChangeSelectedPages");
inline const QString kGMNotificationTestDidEnd = QStringLiteral("kGMNotificationTestDidEnd");
