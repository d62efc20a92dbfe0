#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"

#include <QString>

// Unpacks a downloaded archive into a private folder of its own (mode 0700, made anew for each
// unpacking) and finds the vocabulary package inside. Reading refuses names that lead out of
// the folder and caps entries and bytes; symbolic links are never made.
class GMUnzipper
{
public:
    bool unzipZipFile(const QString &path, GMError *error = nullptr,
                      const GMCancellationFlag &cancel = GMCancellationFlag());

    QString lernixPath() const { return m_lernixPath; }
    QString dataFilePath() const { return m_dataFilePath; }
    QString settingsFilePath() const { return m_settingsFilePath; }
    QString publicSettingsFilePath() const { return m_publicSettingsFilePath; }
    QString mediaPath() const { return m_mediaPath; }
    // The unpacking's folder, ending in "/"; the caller removes it when done.
    QString destination() const { return m_destination; }

private:
    void noteEntry(const QString &path);

    QString m_lernixPath;
    QString m_dataFilePath;
    QString m_settingsFilePath;
    QString m_publicSettingsFilePath;
    QString m_mediaPath;
    QString m_destination;
};
