/*
 * Holds a short list of file paths and mirrors it in the settings, one key per place. Construction
 * loads it; Add and Remove change the list in memory and then write it back. Without settings,
 * Load leaves the list empty and Save does nothing.
 */
#include "RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {
constexpr const char* kGroup = "Recent File List";

QString Key(int i) {
    return QString("File%1").arg(i + 1);
}

// Two names of one file count once.
QString Canonical(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.absoluteFilePath() : path;
}
}  // namespace

CRecentFileList::CRecentFileList(QSettings* settings) : m_pSettings(settings) {
    Load();
}

void CRecentFileList::Load() {
    m_entries.clear();
    if (!m_pSettings) return;
    m_pSettings->beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i) {
        const QString path = m_pSettings->value(Key(i)).toString();
        if (!path.isEmpty() && !m_entries.contains(path)) m_entries << path;
    }
    m_pSettings->endGroup();
}

void CRecentFileList::Save() const {
    if (!m_pSettings) return;
    m_pSettings->beginGroup(kGroup);
    for (int i = 0; i < kSize; ++i) {
        // Keys past the end of the list are removed, or the next Load would bring back a dropped
        // path: with 3 entries, File4 goes.
        if (i < m_entries.size()) m_pSettings->setValue(Key(i), m_entries[i]);
        else m_pSettings->remove(Key(i));
    }
    m_pSettings->endGroup();
    m_pSettings->sync();
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString name = Canonical(path);
    m_entries.removeAll(name);
    m_entries.prepend(name);
    while (m_entries.size() > kSize) m_entries.removeLast();
    Save();
}

void CRecentFileList::Remove(const QString& path) {
    // The text is tried as given first; Canonical is used only when that matches nothing, as for a
    // relative name whose entry was stored absolute.
    if (m_entries.removeAll(path) == 0) m_entries.removeAll(Canonical(path));
    Save();
}
