#pragma once

#include "foundation/log/GMError.h"
#include "interchange/VocabularyFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

// The older XML form of the download service's list of shared files: an "f" element per file
// below the root, its fields as child elements ("p" the address, "l1" and "l2" the languages,
// "d" the date as yyyy-MM-dd, "t", "a", "c" the texts, "W", "A", "I", "M", "s", "r" the counts).
// Read through the bounded XML device, without external entities.
class LernixFilesListXMLReader
{
public:
    bool parseXMLFromData(const QByteArray &data, GMError *parseError = nullptr);
    bool parseXMLFromFileAtURL(const QUrl &url, GMError *parseError = nullptr);

    const QList<VocabularyFileInfo> &files() const { return m_files; }

private:
    QList<VocabularyFileInfo> m_files;
};
