// The four most recently saved or opened test files, newest first, kept in the settings
// under "Recent File List" as File1 .. File4.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

class CRecentFileList {
public:
    static constexpr int kSize = 4;

    // settings: where the list lives (not owned; null keeps it in memory only). Reads it.
    explicit CRecentFileList(QSettings* settings);

    const QStringList& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    // Puts the file first (once), drops the oldest beyond four, and writes the list.
    void Add(const QString& path);
    void Remove(const QString& path);
    void Load();
    void Save() const;

private:
    QSettings* m_pSettings;
    QStringList m_entries;
};
