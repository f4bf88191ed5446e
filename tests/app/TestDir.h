// A scratch directory the test runs in: the sequence writes its report into the working
// directory.
#pragma once

#include <unistd.h>

#include <string>

#include <QTemporaryDir>

class CInTempDir {
public:
    CInTempDir() {
        char buf[4096];
        if (::getcwd(buf, sizeof buf) != nullptr) m_old = buf;
        m_bOk = m_dir.isValid() && ::chdir(m_dir.path().toLocal8Bit().constData()) == 0;
    }
    ~CInTempDir() {
        if (!m_old.empty()) (void)::chdir(m_old.c_str());
    }
    CInTempDir(const CInTempDir&) = delete;
    CInTempDir& operator=(const CInTempDir&) = delete;

    bool Ok() const { return m_bOk; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::string m_old;
    bool m_bOk = false;
};
