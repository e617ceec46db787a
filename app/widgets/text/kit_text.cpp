#include "widgets/text/kit_text.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QValidator>
#include <algorithm>

#include "utils/formatters.h"
#include "widgets/text/k_wrap_label.h"
#include "widgets/text/kit_text_cursor_steps.h"

namespace kit_text_detail {
bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// `text` on one line; `pos`, a place in it, moved with the characters before it (when given).
QString oneLine(const QString &text, int *pos) {
    QString out;
    out.reserve(text.size());
    int moved = -1;
    bool broken = false; // a line break since the last character kept
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isLineBreak(c)) {
            broken = true;
        } else {
            if (broken && !out.isEmpty() && !out.back().isSpace() && !c.isSpace())
                out.append(QLatin1Char(' '));
            broken = false;
        }
        if (pos && i == *pos)
            moved = int(out.size());
        if (!broken)
            out.append(c);
    }
    if (pos)
        *pos = moved < 0 ? int(out.size()) : moved;
    return out;
}

// Cleans what comes into a line edit before the edit is told (textEdited carries the clean text).
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override {
        if (std::any_of(input.cbegin(), input.cend(), isLineBreak))
            input = oneLine(input, &pos);
        return Acceptable;
    }
};
constexpr QChar kBreak(0x200B); // the break opportunity `breakable` puts in a long word

// Copies a selectable label's text as written: the label's own copy carries the break
// opportunities of its shown text into a pasted address or reference.
class CopyAsWritten : public QObject {
public:
    static constexpr const char *kName = "kitCopyAsWritten";
    explicit CopyAsWritten(QLabel *label) : QObject(label), m_label(label) { setObjectName(QString::fromLatin1(kName)); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched != m_label)
            return false;
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(e)->matches(QKeySequence::Copy) && m_label->hasSelectedText()) {
                if (e->type() == QEvent::KeyPress)
                    copy();
                e->accept();
                return true;
            }
            if (e->type() == QEvent::KeyPress)
                cleanSelectionLater(); // Shift with the arrows, or select all
            return false;
        case QEvent::MouseButtonPress: {
            // A press on a selection would drag it out with the breaks in it: a plain press starts
            // a new selection instead (Shift still extends the one there is).
            const auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() == Qt::LeftButton && !(m->modifiers() & Qt::ShiftModifier) && m_label->hasSelectedText() &&
                m_label->text().contains(kBreak))
                m_label->setSelection(0, 0);
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            cleanSelectionLater();
            return false;
        case QEvent::ContextMenu: {
            auto *menu = new QMenu(m_label);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *copyAction = menu->addAction(QStringLiteral("Copy"), this, [this] { copy(); });
            copyAction->setShortcut(QKeySequence::Copy);
            copyAction->setEnabled(m_label->hasSelectedText());
            menu->addAction(QStringLiteral("Select All"), this, [this] {
                m_label->setSelection(0, int(m_label->text().size()));
                cleanSelectionLater();
            });
            menu->popup(static_cast<QContextMenuEvent *>(e)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    void copy() {
        if (!m_label->hasSelectedText())
            return;
        QString text = KitText::withoutBreaks(m_label->selectedText());
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')); // the label's lines as written
        QGuiApplication::clipboard()->setText(text);
    }
    // The selection the label has just offered to the desktop's middle-click paste, once it is there.
    void cleanSelectionLater() {
        QMetaObject::invokeMethod(
            this,
            [] {
                QClipboard *c = QGuiApplication::clipboard();
                if (!c->supportsSelection() || !c->ownsSelection())
                    return;
                const QString text = c->text(QClipboard::Selection);
                if (text.contains(kBreak))
                    c->setText(KitText::withoutBreaks(text), QClipboard::Selection);
            },
            Qt::QueuedConnection);
    }
    QLabel *m_label;
};
} // namespace kit_text_detail

QString KitText::withoutBreaks(const QString &text) {
    if (!text.contains(kit_text_detail::kBreak))
        return text;
    return QString(text).remove(kit_text_detail::kBreak);
}

void KitText::copyAsWritten(QLabel *label) {
    using kit_text_detail::CopyAsWritten;
    if (!label || label->findChild<QObject *>(QString::fromLatin1(CopyAsWritten::kName), Qt::FindDirectChildrenOnly))
        return;
    label->installEventFilter(new CopyAsWritten(label));
}

void KitText::setSelectableText(QLabel *label, const QString &text) {
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(breakable(text));
    if (!(label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copyAsWritten(label);
    KitTextCursorSteps::install(label);
}

QLabel *KitText::plainLabel(const QString &text, QWidget *parent) {
    auto *l = new KWrapLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel *KitText::styledLabel(const QString &text, int pointSize, const QColor &color, int weight, QWidget *parent) {
    QLabel *l = plainLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

QString KitText::breakable(const QString &text) {
    // Characters in a row without a space from which a word is broken: a longer one does not fit
    // a narrow card, a shorter one always does.
    constexpr qsizetype kLongWord = 40;
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = from;
        while (to < text.size() && !text.at(to).isSpace())
            ++to;
        const QStringView word = QStringView(text).mid(from, to - from);
        if (word.size() > kLongWord) {
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word.toString());
            qsizetype at = 0;
            for (qsizetype next = graphemes.toNextBoundary(); next != -1; next = graphemes.toNextBoundary()) {
                out += word.mid(at, next - at);
                if (next < word.size())
                    out += kit_text_detail::kBreak;
                at = next;
            }
        } else {
            out += word;
        }
        while (to < text.size() && text.at(to).isSpace())
            out += text.at(to++);
        from = to;
    }
    return out;
}

QString KitText::breakableHtml(const QString &text) { return breakable(text).toHtmlEscaped(); }

QString KitText::plainToolTip(const QString &text) { return Formatters::plainToolTip(text); }

void KitText::setPlainToolTip(QWidget *w, const QString &text) { w->setToolTip(plainToolTip(text)); }

QStringList KitText::linesWithin(const QString &text, const QFont &font, int width, int maxLines) {
    QStringList out;
    if (width <= 0 || text.isEmpty())
        return text.isEmpty() ? out : QStringList{text};
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    const int most = std::max(1, maxLines);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (out.size() == most - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int KitText::ownDirection(const QString &text) { return text.isRightToLeft() ? int(Qt::TextForceRightToLeft) : 0; }

QString KitText::oneLine(const QString &text) { return kit_text_detail::oneLine(text, nullptr); }

void KitText::keepOneLine(QLineEdit *edit) {
    if (edit)
        edit->setValidator(new kit_text_detail::OneLineValidator(edit));
}

void KitText::wrapRows(QListView *list) {
    if (!list)
        return;
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust); // laid out again at each new width
}

QString KitText::withoutShortcutMarks(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text.at(i) == QLatin1Char('&'))
            continue;
        out.append(text.at(i));
    }
    return out;
}
