#pragma once
// Reads a widget tree the way a screen reader does (through QAccessible) and lists what would stop a
// person who uses one, or the keyboard alone.
#include <QAccessible>
#include <QColor>
#include <QList>
#include <QStringList>

class QWidget;

namespace testutil {
// Problems under root (shown widgets only, the controls a card made of a button holds too: Tab
// reaches them though the card lists no children to a reader), one line each:
// - a control that Tab reaches or that has a press action, without a name;
// - a combo box without a label (it would be read by the entry it shows only);
// - a name made of icon-font glyphs (a decorative icon read out), or with a drawn arrow (" > ");
// - a tappable widget (pointing-hand cursor) that Tab cannot reach or that cannot be pressed;
// - a container in the Tab order that does nothing.
QStringList accessibilityProblems(QWidget *root);
// The controls under root as "Role: name", in tree order.
QStringList accessibleControls(QWidget *root);
// The buttons, links, check boxes and radio buttons under root that share one name, as "Role: name
// (n times)": moving by Tab a screen reader says only the name, so a row's "Edit" among the other
// rows' does not say which, nor an "All" chip which of two filters it sets. Controls in groups a
// reader names as the focus enters them (group boxes, list items, rows with names of their own)
// are told apart by those names; one name on unlike places (a floating button and the empty list's
// button, both "Add Bank Account") is one action offered twice, not alike rows.
QStringList alikeNamedControls(QWidget *root);
QString roleName(QAccessible::Role role);
// The plain texts shown under root that their label does not hold whole (cut at its width, or at
// its height when it goes on over lines), or that end past the window's right edge.
QStringList cutTexts(QWidget *root);
// Each text shown in `part` (all of `shown` when null) whose colour reads at under 4.5:1 on what
// lies behind it in a picture of `shown`, as "text" at ratio:1: a label's on the pixel at its
// top-left corner (above the letters), a button's on the colour its box shows most. Icon glyphs
// are left out, and so are texts the picture does not show: scrolled out of their area (or their
// corner, or a button's middle, is) or covered (a dialog's or sheet's barrier); and disabled
// buttons. A filled button's label is on a backdrop of its own and is not listed here (it is in
// faintTextList, as ownBackdrop): only the texts of flat buttons, on the page or card, are.
QStringList faintTexts(QWidget *shown, QWidget *part = nullptr);
// The same texts with their colour, the colour behind them and whether that is a backdrop of the
// text's own (a badge or pill: the label, or a box holding it alone and close around it, paints
// a background, as drawn, not as a style sheet names it; a button that covers most of its box
// with paint of its own).
struct FaintText {
    QString text;
    double ratio = 0;
    QColor ink, behind;
    bool ownBackdrop = false;
    bool button = false; // the text of a button
    QColor shownInk;     // the ink as the picture shows it (inverted in dark mode, outside true-colour parts)
};
QList<FaintText> faintTextList(QWidget *shown, QWidget *part = nullptr);
} // namespace testutil
