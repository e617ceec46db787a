/*
 * Builds a text editor under a row of three format buttons and fills it from a note's stored text.
 * A press changes the format at the caret, and the editor's format signal then sets the buttons,
 * so the document decides and the buttons only mirror it. setStored() loads a text through
 * NewsRichText and keeps a re-encoded copy in m_asRead, which later typing does not change.
 */
#include "views/notes/rich_text_box.h"

#include <QHBoxLayout>
#include <QList>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/console.h"
#include "utils/news/news_rich_text.h"
#include "views/notes/note_ui.h"

RichTextBox::RichTextBox(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("richTextBox"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    m_edit = new QTextEdit;
    m_edit->setObjectName(QStringLiteral("richTextEditor"));
    m_edit->setAccessibleName(QStringLiteral("Content"));
    // Pasted text comes in plain, without the fonts and colours of its source.
    m_edit->setAcceptRichText(false);
    // Tab moves on to the next control instead of entering a tab, so the keyboard can leave the
    // editor.
    m_edit->setTabChangesFocus(true);
    m_edit->setStyleSheet(QStringLiteral("QTextEdit { background: white; border: 2px solid #3279B6; border-radius: 12px; padding: 4px; }"));
    struct Tool {
        const char *text, *name, *accessible;
        int kind;
    };
    QList<QPushButton *> tools;
    // The order matters: follow, below, finds the buttons by place (0 bold, 1 italic, 2
    // underline).
    for (const Tool &t : {Tool{"B", "boldButton", "Bold", 0}, Tool{"I", "italicButton", "Italic", 1}, Tool{"U", "underlineButton", "Underline", 2}}) {
        QPushButton *b = NoteUi::button(QString::fromLatin1(t.text), QString::fromLatin1(t.name), QString::fromLatin1(t.accessible));
        b->setFixedSize(36, 32);
        // In the kit's colours beside its fields: a white box with the brand border, filled while on.
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #2E70A8; border: 2px solid #3279B6; border-radius: 8px;"
                                        " font-weight: 700; }"
                                        "QPushButton:checked { background: #3279B6; color: white; }"));
        // Shown (and said) as on or off for the text at the caret: without it nobody could tell,
        // and a screen reader said "Bold" alike either way.
        b->setCheckable(true);
        tools << b;
        const int kind = t.kind;
        // Works from the format at the caret, not from the button's checked state, which the press
        // has already flipped. f holds just one property, so the merge leaves the others alone:
        // bold italic text at weight 700 goes to 400 and stays italic.
        connect(b, &QPushButton::clicked, this, [this, kind] {
            QTextCharFormat f;
            const QTextCharFormat now = m_edit->currentCharFormat();
            if (kind == 0)
                f.setFontWeight(now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
            else if (kind == 1)
                f.setFontItalic(!now.fontItalic());
            else
                f.setFontUnderline(!now.fontUnderline());
            m_edit->mergeCurrentCharFormat(f);
            m_edit->setFocus();
        });
        bar->addWidget(b);
    }
    // Holds its own copy of the list, since the local one ends with the constructor. setChecked()
    // does not emit clicked, so following the format never toggles it again.
    const auto follow = [tools](const QTextCharFormat &f) {
        tools[0]->setChecked(f.fontWeight() >= QFont::Bold);
        tools[1]->setChecked(f.fontItalic());
        tools[2]->setChecked(f.fontUnderline());
    };
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, follow);
    // A press that changes nothing at the caret (the format was already so) still shows what is.
    for (QPushButton *b : tools)
        connect(b, &QPushButton::clicked, this, [this, follow] { follow(m_edit->currentCharFormat()); });
    bar->addStretch();
    l->addLayout(bar);
    l->addWidget(m_edit, 1);
}

QTextDocument *RichTextBox::document() const { return m_edit->document(); }

bool RichTextBox::setStored(const QString &stored) {
    // Cleared first, so an empty or unreadable text does not leave the previous note's copy
    // behind.
    m_asRead.clear();
    if (stored.isEmpty()) {
        m_edit->clear();
        return true;
    }
    try {
        const Json read = NewsRichText::readStoredOperations(stored);
        const Json ops = [&] {
            QTextDocument doc;
            NewsRichText::buildDocument(read, doc);
            return NewsRichText::documentToOperations(doc);
        }();
        NewsRichText::buildDocument(ops, *m_edit->document());
        // Encoded from read, not from ops, which has been through a document and back. Set last:
        // an exception in any step leaves it empty.
        m_asRead = NewsRichText::encodeStored(read);
        return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error parsing descriptionJSON: ") + QString::fromUtf8(e.what()));
        // The exception may come after the document was filled, so the editor is emptied here too.
        m_edit->clear();
        return false;
    }
}
