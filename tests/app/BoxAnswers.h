// Answers the message boxes the code under test opens, in order, and keeps what each said. A
// box that comes when no answer is left is closed with Escape, so a test never hangs on it.
#pragma once

#include <deque>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class CBoxAnswers : public QObject {
public:
    struct SSeen {
        QString text;
        QString informative;
        QStringList buttons;
    };

    CBoxAnswers() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    // The next box is answered with this standard button...
    void Push(QMessageBox::StandardButton button) { m_answers.push_back({button, {}}); }
    // ...or with the button of this text.
    void Push(const QString& buttonText) { m_answers.push_back({QMessageBox::NoButton, buttonText}); }

    const std::vector<SSeen>& Seen() const { return m_seen; }
    bool AllUsed() const { return m_answers.empty(); }

private:
    struct SAnswer {
        QMessageBox::StandardButton button;
        QString text;
    };

    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_pLast) return;
        m_pLast = box;
        SSeen seen{box->text(), box->informativeText(), {}};
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        m_seen.push_back(seen);
        QAbstractButton* chosen = nullptr;
        if (!m_answers.empty()) {
            const SAnswer a = m_answers.front();
            m_answers.pop_front();
            if (a.button != QMessageBox::NoButton) chosen = box->button(a.button);
            for (QAbstractButton* b : box->buttons())
                if (!chosen && !a.text.isEmpty() && b->text() == a.text) chosen = b;
        }
        if (chosen) chosen->click();
        else box->reject();
    }

    QTimer m_timer;
    std::deque<SAnswer> m_answers;
    std::vector<SSeen> m_seen;
    QPointer<QMessageBox> m_pLast;  // a later box may take a gone one's address
};
