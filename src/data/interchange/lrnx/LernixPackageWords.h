#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

struct LernixPackageWord
{
    QString sourceText;
    QString targetText;
};

// What a lookup of translations needs of an older package: its words' two texts, its two
// language names and the language dictionaries of its "PublicSettings" ("Languages").
struct LernixPackageWords
{
    QString sourceLanguage;
    QString targetLanguage;
    QList<LernixPackageWord> words;
    QVariantList languages;
};

// Reads a package folder that holds both "Data" and "PublicSettings" through the package's
// own store, so that its archives are decoded with the record classes and size limits of
// that store and nothing else. Nothing, with the error, for anything else or a damaged file.
// Touches no context: any thread may read.
std::optional<LernixPackageWords>
LernixReadPackageWords(const QString &path, GMError *error = nullptr,
                       const GMCancellationFlag &cancel = GMCancellationFlag());
