/*
 * Shows time-stamped lines in a read-only text pane. Append and AppendNote each build a line from
 * the clock's time and hand it to AppendLine, which formats it, adds it at the end and scrolls
 * there. The pane's document is the only store of the lines: Text and Lines read it back, so what
 * the line limit drops is gone from both.
 */
#include "view/StandLog.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

CStandLog::CStandLog(QWidget* parent) : QWidget(parent), m_clock([] { return QDateTime::currentDateTime(); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName("standLogText");
    m_pText->setReadOnly(true);
    // A stop's reason is long; wrapped, it is read whole without scrolling sideways.
    m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Past the limit Qt removes blocks from the top, so memory stays bounded.
    m_pText->setMaximumBlockCount(kMaxLines);
    m_pText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pText->setPlaceholderText(
        "The serial line reports here once an axis is switched to Automatic.");
    layout->addWidget(m_pText);
}

void CStandLog::AppendLine(const QString& line, const QColor& colour, bool italic) {
    QTextCursor cursor(m_pText->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already holds one block; a new one before the first entry would leave a
    // blank line on top.
    if (!m_pText->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontItalic(italic);
    cursor.insertText(line, format);
    // The newest line in sight, as a log is read.
    m_pText->moveCursor(QTextCursor::End);
    m_pText->ensureCursorVisible();
}

void CStandLog::Append(const std::string& text, bool error) {
    // Counted apart from the text, so the number stays when old lines are dropped.
    if (error) ++m_nErrors;
    const QString stamp = m_clock().toString("HH:mm:ss.zzz");
    AppendLine(stamp + "  " + QString::fromStdString(text),
               error ? QColor(0xC0, 0x00, 0x00) : palette().color(QPalette::Text), false);
}

void CStandLog::AppendNote(const std::string& text) {
    const QString stamp = m_clock().toString("HH:mm:ss.zzz");
    AppendLine(stamp + "  -- " + QString::fromStdString(text), palette().color(QPalette::Dark),
               true);
}

void CStandLog::ScrollToEnd() {
    m_pText->moveCursor(QTextCursor::End);
    m_pText->ensureCursorVisible();
}

QString CStandLog::Text() const { return m_pText->toPlainText(); }

// blockCount() is 1 even for an empty document, hence the separate 0.
int CStandLog::Lines() const { return m_pText->document()->isEmpty() ? 0 : m_pText->blockCount(); }
