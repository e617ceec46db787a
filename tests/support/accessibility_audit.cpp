#include "accessibility_audit.h"

#include <QAccessibleActionInterface>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QHash>
#include <QKeySequence>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidget>
#include <typeinfo>

#include "widgets/buttons/k_button.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"

namespace accessibility_audit_detail {
bool hasGlyph(const QString &s) {
    for (char32_t c : s.toUcs4())
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD))
            return true;
    return false;
}

// A name a reader would spell out as one odd word: an object name ("tbTable", "save_button")
// given as the accessible name instead of words.
bool readsLikeCode(const QString &name) {
    static const QRegularExpression code(QStringLiteral("^(?:[a-z]+[A-Z][A-Za-z0-9]*|[A-Za-z]+_[A-Za-z0-9_]+)$"));
    return code.match(name).hasMatch();
}

bool isContainerRole(QAccessible::Role r) {
    switch (r) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Window:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Separator:
    case QAccessible::Whitespace:
    case QAccessible::Section:
    case QAccessible::NoRole:
        return true;
    default:
        return false;
    }
}

bool isPressable(QAccessibleInterface *a) {
    QAccessibleActionInterface *act = a->actionInterface();
    if (!act)
        return false;
    const QStringList names = act->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) || names.contains(QAccessibleActionInterface::toggleAction());
}

// A widget with a focus proxy hands the focus on (a tab widget to its tab bar).
bool isTabbable(const QWidget *w) {
    return w && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

bool isTappable(const QWidget *w) {
    return w && w->isVisible() && w->isEnabled() && w->testAttribute(Qt::WA_SetCursor) &&
           w->cursor().shape() == Qt::PointingHandCursor && !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// A tappable part inside a control (an icon in a card) is pressed through that control.
bool insidePressableControl(const QWidget *w, const QWidget *root) {
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(p));
        if (isTabbable(p) && a && isPressable(a))
            return true;
        if (p == root)
            break;
    }
    return false;
}

// The part of `w` a picture of `shown` holds, in shown's coordinates: its rectangle cut by each of
// its parents' (a scroll area's viewport shows only what is scrolled into it).
QRect drawnRect(const QWidget *w, const QWidget *shown) {
    QRect r(w->mapTo(shown, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != shown; p = p->parentWidget())
        r &= QRect(p->mapTo(shown, QPoint(0, 0)), p->size());
    return r & shown->rect();
}

// Whether `w` is what is on top at `point` of `shown` (itself, a part of it or the parent it lies
// on), not something over it: the barrier of a dialog or sheet, a bar or a toast raised above it.
bool onTopAt(const QWidget *w, const QWidget *shown, QPoint point) {
    const QWidget *top = shown->childAt(point);
    return !top || top == w || top->isAncestorOf(w) || w->isAncestorOf(top);
}


// The colour `ink` shows in as `shown` draws it: the dark mode's inversions between them (the
// window's, a true-colours part's second one, `w`'s own when `withOwn`) cancel in pairs, and an
// odd count leaves it inverted.
QColor asShown(QColor ink, const QWidget *w, const QWidget *shown, bool withOwn) {
    bool inverted = false;
    for (const QWidget *p = withOwn ? w : w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *e = qobject_cast<InvertEffect *>(p->graphicsEffect()); e && e->isEnabled())
            inverted = !inverted;
        if (p == shown)
            break;
    }
    if (inverted)
        ink.setRgb(255 - ink.red(), 255 - ink.green(), 255 - ink.blue(), ink.alpha());
    return ink;
}

QColor mostCommonColor(const QImage &shot, const QRect &area) {
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (const int n = ++counts[c]; n > bestCount) {
                bestCount = n;
                best = c;
            }
        }
    return QColor::fromRgb(best);
}
// What a widget paints of itself alone (not its children, nothing behind it), in its own
// coordinates: where it is see-through, the page or card shows.
QImage paintedAlone(QWidget *w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img;
}

// A widget that covers most of its box with paint of its own, opaque or tinted (a filled button,
// a chip, a card), sets its text on a backdrop of its own.
bool fillsItsBox(const QImage &alone) {
    qint64 painted = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            painted += qAlpha(alone.pixel(x, y)) > 0;
    return painted * 2 > qint64(alone.width()) * alone.height();
}

// Whether a widget paints a backdrop, judged by what it draws: a style sheet that names a
// background ("background: transparent", or one for the widgets inside) may paint none.
bool paintsBackdrop(QWidget *w) { return !w->size().isEmpty() && fillsItsBox(paintedAlone(w)); }

// A label on a backdrop of its own (a badge or pill): it paints one, or the box it lies in alone
// paints one close around it. A card holding a single text is the surface it is read on, not a
// badge: its texts are judged against it.
bool ownBackdrop(QLabel *l, bool labelPaints) {
    if (labelPaints)
        return true;
    QWidget *box = l->parentWidget();
    if (!box || box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() != 1)
        return false;
    const QRect g = l->geometry();
    const int top = g.top(), bottom = box->height() - 1 - g.bottom(), left = g.left(), right = box->width() - 1 - g.right();
    if (qMax(top, bottom) > 8 || qMax(left, right) > 16)
        return false;
    return paintsBackdrop(box);
}

QRgb mostCommon(const QHash<QRgb, int> &counts) {
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            bestCount = it.value();
            best = it.key();
        }
    return best;
}

// The colour a custom-painted button gives its text: among the pixels that change when it has no
// text, the most common of the most opaque (the strokes' cores; their edges are blended). Invalid
// when its text paints nothing (it shows words of its own, drawn from elsewhere).
QColor paintedInk(QAbstractButton *b, const QImage &alone) {
    const QString text = b->text();
    const QKeySequence shortcut = b->shortcut(); // setText replaces it with the text's mnemonic
    b->setText(QString());
    const QImage bare = paintedAlone(b);
    b->setText(text);
    b->setShortcut(shortcut);
    QHash<QRgb, int> strokes;
    int top = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x) {
                const QRgb c = alone.pixel(x, y);
                if (c == bare.pixel(x, y))
                    continue;
                if (pass == 0)
                    top = qMax(top, qAlpha(c));
                else if (qAlpha(c) == top)
                    ++strokes[qUnpremultiply(c)];
            }
    return top < 128 ? QColor() : QColor::fromRgba(mostCommon(strokes));
}

// Qt's own buttons draw their text in the palette's foreground colour (a style sheet's "color"
// lands there); the kit's button says what it paints; any other button paints its own.
// Whether a button's ink is the colour it names (its label colour, its palette's), not one read
// off its picture.
bool inkIsNamed(const QAbstractButton *b) {
    if (qobject_cast<const KButton *>(b))
        return true;
    const std::type_info &type = typeid(*b);
    return type == typeid(QPushButton) || type == typeid(QToolButton) || type == typeid(QCheckBox) ||
           type == typeid(QRadioButton) || type == typeid(QCommandLinkButton);
}

QColor buttonInk(QAbstractButton *b, const QImage &alone) {
    if (const auto *k = qobject_cast<const KButton *>(b))
        return k->labelColor();
    if (inkIsNamed(b))
        return b->palette().color(b->foregroundRole());
    return paintedInk(b, alone);
}

// The text a button shows: an "&" before a letter marks its shortcut and is not drawn.
QString shownText(const QAbstractButton *b) {
    QString t = b->text();
    t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return t.trimmed();
}

bool onlyGlyphs(const QString &s) {
    for (const QChar c : s)
        if (!c.isSpace() && c.category() != QChar::Other_PrivateUse && !c.isSurrogate())
            return false;
    return true;
}

QString describe(QAccessibleInterface *a, const QWidget *w) {
    QString s = testutil::roleName(a->role());
    if (w)
        s += QStringLiteral(" %1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    return s + QStringLiteral(" named \"%1\"").arg(a->text(QAccessible::Name));
}

// What the walk gathers: the problems, and each control as "Role: name" with the name of the
// group it lies in (a group box, a list item or row with a name: a reader says it as the focus
// enters it, so two "Edit"s in rows named apart are told apart).
struct Found {
    QStringList problems, controls, groups;
    QList<const QWidget *> widgets; // each control's widget (null for a part of one, a table's cell)
};

// Whether two controls are the like parts of repeated rows or cards (or stand side by side): below
// the widget that holds both, each lies in one of the same kind. The same name on unlike places (a
// floating button and the empty list's button, both "Add Bank Account") is one action offered twice.
bool inLikeRows(const QWidget *a, const QWidget *b) {
    if (!a || !b)
        return true;
    for (const QWidget *x = a; x; x = x->parentWidget())
        for (const QWidget *y = b; y; y = y->parentWidget())
            if (x->parentWidget() && x->parentWidget() == y->parentWidget())
                return x != y && qstrcmp(x->metaObject()->className(), y->metaObject()->className()) == 0 &&
                       x->objectName() == y->objectName();
    return false;
}

bool isGroupRole(QAccessible::Role r) {
    return r == QAccessible::Grouping || r == QAccessible::ListItem || r == QAccessible::Row || r == QAccessible::TreeItem ||
           r == QAccessible::Cell || r == QAccessible::PageTab;
}

void walk(QAccessibleInterface *a, QWidget *root, Found &found, QString group, int depth) {
    if (!a || depth > 40 || a->state().invisible)
        return;
    QStringList &problems = found.problems;
    auto *w = qobject_cast<QWidget *>(a->object());
    const QString name = a->text(QAccessible::Name).trimmed();
    const QAccessible::Role role = a->role();
    if (isGroupRole(role) && !name.isEmpty())
        group = name;
    if (hasGlyph(name))
        problems << QStringLiteral("icon glyph read out: ") + describe(a, w);
    const bool tabbable = isTabbable(w);
    const bool pressable = isPressable(a) && (!w || w->isEnabled());
    if (tabbable || pressable) {
        found.controls << testutil::roleName(role) + QStringLiteral(": ") + name;
        found.groups << group;
        found.widgets << w;
        if (name.isEmpty())
            problems << QStringLiteral("control without a name: ") + describe(a, w);
        else if (readsLikeCode(name))
            problems << QStringLiteral("name reads like code: ") + describe(a, w);
        // A drawn arrow ("Go >") is read out as "greater than".
        else if (name.endsWith(QLatin1Char('>')) || name.contains(QLatin1String(" > ")))
            problems << QStringLiteral("arrow read out: ") + describe(a, w);
        // On Linux a combo box's name is the entry it shows: only a label says what it chooses.
        if (qobject_cast<QComboBox *>(w) && a->relations(QAccessible::Label).isEmpty())
            problems << QStringLiteral("combo box without a label: ") + describe(a, w);
        if (tabbable && !pressable && isContainerRole(role) && name.isEmpty() && role != QAccessible::Dialog)
            problems << QStringLiteral("container in the Tab order: ") + describe(a, w);
        if (pressable && w && !tabbable && w->isVisible())
            problems << QStringLiteral("pressable but not reached with Tab: ") + describe(a, w);
    }
    if (w && isTappable(w) && !(tabbable && pressable) && !insidePressableControl(w, root) &&
        !(tabbable && !isContainerRole(role)))
        problems << QStringLiteral("tappable but not a keyboard control: ") + describe(a, w);
    for (int i = 0; i < a->childCount(); ++i)
        walk(a->child(i), root, found, group, depth + 1);
    // A tool button lists no children to a reader (only its menu), yet Tab reaches the buttons a
    // card made of one holds: those are read on their own and need names and words of their own.
    if (w && a->childCount() == 0)
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!c->isWindow())
                walk(QAccessible::queryAccessibleInterface(c), root, found, group, depth + 1);
}
} // namespace accessibility_audit_detail

namespace testutil {
namespace {
accessibility_audit_detail::Found walked(QWidget *root) {
    accessibility_audit_detail::Found found;
    accessibility_audit_detail::walk(QAccessible::queryAccessibleInterface(root), root, found, QString(), 0);
    return found;
}
} // namespace

QStringList accessibilityProblems(QWidget *root) { return walked(root).problems; }

QStringList accessibleControls(QWidget *root) { return walked(root).controls; }

QStringList alikeNamedControls(QWidget *root) {
    static const QStringList kinds{QStringLiteral("Button: "), QStringLiteral("Link: "), QStringLiteral("CheckBox: "),
                                   QStringLiteral("RadioButton: ")};
    QMap<QString, QList<qsizetype>> said; // each name, with the controls said so
    QStringList order;
    const accessibility_audit_detail::Found found = walked(root);
    for (qsizetype i = 0; i < found.controls.size(); ++i) {
        const QString &c = found.controls.at(i);
        // (A control without a name is a problem of its own, found by the walk.)
        if (c.endsWith(QLatin1String(": ")) || std::none_of(kinds.cbegin(), kinds.cend(), [&](const QString &k) { return c.startsWith(k); }))
            continue;
        if (!said.contains(c))
            order << c;
        said[c] << i;
    }
    // Alike: two controls of one name in like rows that no group's name tells apart.
    QStringList out;
    for (const QString &c : order) {
        const QList<qsizetype> &all = said.value(c);
        QSet<qsizetype> alike;
        for (qsizetype i = 0; i < all.size(); ++i)
            for (qsizetype j = i + 1; j < all.size(); ++j) {
                const qsizetype a = all.at(i), b = all.at(j);
                const QString &ga = found.groups.at(a), &gb = found.groups.at(b);
                if ((ga.isEmpty() || gb.isEmpty() || ga == gb) && accessibility_audit_detail::inLikeRows(found.widgets.at(a), found.widgets.at(b)))
                    alike << a << b;
            }
        if (!alike.isEmpty())
            out << QStringLiteral("%1 (%2 times)").arg(c).arg(alike.size());
    }
    return out;
}

QStringList faintTexts(QWidget *shown, QWidget *part) {
    QStringList out;
    for (const FaintText &f : faintTextList(shown, part))
        if (!(f.button && f.ownBackdrop))
            out << QStringLiteral("\"%1\" at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
    return out;
}

QList<FaintText> faintTextList(QWidget *shown, QWidget *part) {
    const QImage shot = shown->grab().toImage();
    QList<FaintText> out;
    for (QLabel *l : (part ? part : shown)->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(shown) || l->text().trimmed().isEmpty() || !l->pixmap().isNull())
            continue;
        if (l->text().size() == 1 && l->text().at(0).category() == QChar::Other_PrivateUse)
            continue; // a decorative icon glyph
        l->ensurePolished();
        // Only what the picture shows of it: a text scrolled out of its area, or under a dialog's
        // dark barrier, is not read there (what lies at its corner is something else).
        const QRect drawn = accessibility_audit_detail::drawnRect(l, shown);
        const QPoint corner = l->mapTo(shown, l->contentsRect().topLeft());
        if (!drawn.contains(corner) || !accessibility_audit_detail::onTopAt(l, shown, corner) ||
            !accessibility_audit_detail::onTopAt(l, shown, drawn.center()))
            continue;
        // A label that paints its own backdrop may round it off (a number in a circle): its
        // corner then shows what lies around it. Its backdrop is the colour it covers most. Any
        // other label is read on what shows at its corner (the most common colour of its box
        // would be its letters' on a gradient, or under large type).
        const bool paints = accessibility_audit_detail::paintsBackdrop(l);
        const QColor ink = l->palette().color(QPalette::WindowText),
                     behind = paints ? accessibility_audit_detail::mostCommonColor(shot, drawn) : shot.pixelColor(corner);
        const QColor seen = accessibility_audit_detail::asShown(ink, l, shown, true);
        const double ratio = KitColors::contrastRatio(seen, behind);
        if (ratio < 4.5)
            out.append({l->text(), ratio, ink, behind, accessibility_audit_detail::ownBackdrop(l, paints), false, seen});
    }
    // The buttons' texts. A disabled button is left out (its faint look says it is unavailable), and
    // so is a tool button that shows only its icon (its text is its name for a reader).
    for (QAbstractButton *b : (part ? part : shown)->findChildren<QAbstractButton *>()) {
        const QString text = accessibility_audit_detail::shownText(b);
        if (!b->isVisibleTo(shown) || !b->isEnabled() || text.isEmpty() || accessibility_audit_detail::onlyGlyphs(text))
            continue;
        if (const auto *tool = qobject_cast<QToolButton *>(b);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            continue;
        b->ensurePolished();
        const QRect drawn = accessibility_audit_detail::drawnRect(b, shown);
        const QPoint middle = b->mapTo(shown, b->rect().center());
        if (!drawn.contains(middle) || !accessibility_audit_detail::onTopAt(b, shown, middle))
            continue;
        const QImage alone = accessibility_audit_detail::paintedAlone(b);
        const bool filled = accessibility_audit_detail::fillsItsBox(alone);
        const QColor ink = accessibility_audit_detail::buttonInk(b, alone);
        if (!ink.isValid())
            continue; // it paints no text of its own
        // A colour read off the button's own picture has its own inversion in it already.
        const QColor seen = accessibility_audit_detail::asShown(ink, b, shown, accessibility_audit_detail::inkIsNamed(b));
        // Around the letters lies what the button stands on, or its own fill: the colour its box
        // shows most.
        const QColor behind = accessibility_audit_detail::mostCommonColor(shot, drawn);
        const double ratio = KitColors::contrastRatio(seen, behind);
        if (ratio < 4.5)
            out.append({text, ratio, ink, behind, filled, true, seen});
    }
    return out;
}

QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button: return QStringLiteral("Button");
    case QAccessible::Link: return QStringLiteral("Link");
    case QAccessible::CheckBox: return QStringLiteral("CheckBox");
    case QAccessible::RadioButton: return QStringLiteral("RadioButton");
    case QAccessible::ComboBox: return QStringLiteral("ComboBox");
    case QAccessible::EditableText: return QStringLiteral("EditableText");
    case QAccessible::StaticText: return QStringLiteral("StaticText");
    case QAccessible::Graphic: return QStringLiteral("Graphic");
    case QAccessible::Dialog: return QStringLiteral("Dialog");
    case QAccessible::Window: return QStringLiteral("Window");
    case QAccessible::Client: return QStringLiteral("Client");
    case QAccessible::AlertMessage: return QStringLiteral("Alert");
    case QAccessible::List: return QStringLiteral("List");
    case QAccessible::ListItem: return QStringLiteral("ListItem");
    case QAccessible::PageTab: return QStringLiteral("PageTab");
    case QAccessible::PageTabList: return QStringLiteral("PageTabList");
    case QAccessible::Slider: return QStringLiteral("Slider");
    case QAccessible::SpinBox: return QStringLiteral("SpinBox");
    case QAccessible::Table: return QStringLiteral("Table");
    case QAccessible::ProgressBar: return QStringLiteral("ProgressBar");
    case QAccessible::ScrollBar: return QStringLiteral("ScrollBar");
    case QAccessible::Heading: return QStringLiteral("Heading");
    default: return QStringLiteral("Role%1").arg(int(role));
    }
}

QStringList cutTexts(QWidget *root) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->textFormat() != Qt::PlainText)
            continue;
        const QRect room = l->contentsRect();
        bool cut = false;
        if (l->wordWrap()) {
            // heightForWidth takes the label's whole width and answers its whole height, its
            // margins, frame and padding included: measured against the room inside them, a
            // padded label that shows every line was called cut.
            cut = l->heightForWidth(l->width()) > l->height();
        } else {
            // Lines broken by the text itself (a clamped label's shown lines) are each measured.
            const QStringList lines = l->text().split(QLatin1Char('\n'));
            for (const QString &line : lines)
                cut = cut || l->fontMetrics().horizontalAdvance(line) > room.width();
            cut = cut || (lines.size() > 1 && l->fontMetrics().height() * int(lines.size()) > room.height() + 2);
        }
        const bool past = l->mapTo(l->window(), QPoint(l->width(), 0)).x() > l->window()->width();
        if (cut || past)
            out << l->text();
    }
    return out;
}
} // namespace testutil
