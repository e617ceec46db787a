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
    // The text last given to setStored, read and written again in the stored form with all it
    // holds (colours, sizes, embedded pictures the editor shows only as such); empty when it
    // held nothing or could not be read.
    QString storedAsRead() const { return m_asRead; }

private:
    QTextEdit *m_edit = nullptr;
    QString m_asRead;
};
