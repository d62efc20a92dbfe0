#pragma once

#include "foundation/log/GMError.h"

#include <QString>

// Unpacks a downloaded archive into "-<archive name>" inside the program's private temporary
// folder (replacing an earlier unpacking of the same name) through the safe extractor, and
// finds the vocabulary package in it.
class GMUnzipper
{
public:
    bool unzipZipFile(const QString &path, GMError *error = nullptr);

    // The package folder (".lrnx", ".xorda" or ".glosm"), else the folder of a "…data" file.
    QString lernixPath() const { return m_lernixPath; }
    QString dataFilePath() const { return m_dataFilePath; }
    QString settingsFilePath() const { return m_settingsFilePath; }
    QString publicSettingsFilePath() const { return m_publicSettingsFilePath; }
    QString mediaPath() const { return m_mediaPath; }
    // Ends in "/".
    QString destinationPath() const { return m_destination; }

private:
    void noteUnpackedItem(const QString &path);

    QString m_lernixPath, m_dataFilePath, m_settingsFilePath, m_publicSettingsFilePath, m_mediaPath,
        m_destination;
};
