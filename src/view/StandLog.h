// The stand log: the serial line's status texts as they come, each with its time, failures
// marked; and the program's notes on the test (started, stopped) between them.
#pragma once

#include <functional>
#include <string>

#include <QDateTime>
#include <QWidget>

class QPlainTextEdit;

class CStandLog : public QWidget {
    Q_OBJECT
public:
    explicit CStandLog(QWidget* parent = nullptr);

    // One status text of the line; an error is shown in red.
    void Append(const std::string& text, bool error);
    // A note of the program's own ("Test started ..."), set apart from the line's texts.
    void AppendNote(const std::string& text);

    // Brings the newest line into sight (the pane has just opened).
    void ScrollToEnd();

    QString Text() const;
    int Lines() const;
    // Entries whose text showed an error, since the log was made.
    int Errors() const { return m_nErrors; }
    // The time each entry is stamped with; the tests set their own.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // A long test writes a line every move; the oldest go beyond this many.
    static constexpr int kMaxLines = 20000;

private:
    void AppendLine(const QString& line, const QColor& colour, bool italic);

    QPlainTextEdit* m_pText = nullptr;
    std::function<QDateTime()> m_clock;
    int m_nErrors = 0;
};
