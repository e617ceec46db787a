#pragma once
// A rich-text editor with a small toolbar (bold, italic, underline) for a note's content.
#include <QWidget>

class QTextEdit;
class QTextDocument;

class RichTextBox : public QWidget {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);
    QTextEdit *editor() const { return m_edit; }
    QTextDocument *document() const;
    // Shows a stored note text; an unreadable one leaves the editor empty and answers false.
    bool setStored(const QString &stored);

private:
    QTextEdit *m_edit = nullptr;
};
