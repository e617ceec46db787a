/*
 * Builds two modal questions as coroutines and one status sentence. Each question creates its
 * widgets without parents, hands them to a shared frame function whose layout makes them children
 * of the dialog, then suspends in KitModal::show. A button's click closes the modal with that
 * button's result, which resumes the coroutine and becomes its return value. Escape closes both
 * dialogs too, so callers have a third outcome to handle besides true and false.
 */
#include "views/learners/timetable_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace timetable_dialogs_detail {
QLabel *text(const QString &s, int px, int weight = 400) { return SettingsUi::label(s, px, QColor(0x21, 0x21, 0x21), weight); }

// Makes a footer button that answers the dialog: `result` is what the waiting coroutine gets when
// it is clicked. The button has no parent until frame() lays it out.
QPushButton *button(QWidget *dialog, const QString &label, const char *name, const QString &style, bool result) {
    auto *b = new QPushButton(label);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    b->setMinimumHeight(36);
    // The dialog is also the connection's context object, so the connection ends with it, and the
    // QPointer reads null once the dialog is destroyed.
    QPointer<QWidget> d(dialog);
    QObject::connect(b, &QPushButton::clicked, dialog, [d, result] { KitModal::close(d, result); });
    return b;
}

// A dialog frame: white, rounded, the title row, the body and the buttons at the right.
void frame(QWidget *dialog, QWidget *title, QList<QWidget *> body, QPushButton *cancel, QPushButton *confirm) {
    // The name must match the #timetableDialog selector below, which keeps the white background
    // and rounded corners off the child widgets. A QWidget subclass paints a style sheet
    // background only with WA_StyledBackground.
    dialog->setObjectName(QStringLiteral("timetableDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("#timetableDialog { background: white; border-radius: 12px; }"));
    dialog->setMinimumWidth(320);
    dialog->setMaximumWidth(460);
    // From here the dialog owns what it is given: adding a widget to its layout reparents it, so
    // title, body and buttons are deleted with the dialog.
    auto *col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    col->addWidget(title);
    for (QWidget *w : body)
        col->addWidget(w);
    auto *row = new QHBoxLayout();
    // The stretch takes the spare width and so pushes both buttons to the right.
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    col->addLayout(row);
    confirm->setDefault(true);
}

// The warning orange under white text (or as the bullets on white): the orange itself reads at
// 2.4:1 there, this darker shade of it at 4.5:1.
QColor orangeInk() { return KitColors::darkenedToRead(QColor(0xFB, 0x8C, 0x00), Qt::white); }

// With the border removed, a focused button needs the :focus rule to show where the keyboard is.
const QString kFlat = QStringLiteral("QPushButton { border: none; padding: 6px 14px; color: #1565C0; font-weight: 600; }"
                                     "QPushButton:focus { border: 1px solid #424242; border-radius: 6px; }");
} // namespace timetable_dialogs_detail

// The message is taken by value, so the coroutine holds its own copy however long the question
// stays open.
QCoro::Task<QVariant> TimetableDialog::confirmRemove(QString message) {
    using namespace timetable_dialogs_detail;
    auto *d = new TimetableDialog();
    auto *cancel = button(d, QStringLiteral("Cancel"), "timetableDialogCancel", kFlat, false);
    auto *remove = button(d, QStringLiteral("Remove"), "timetableDialogConfirm",
                          QStringLiteral("QPushButton { border: none; padding: 6px 14px; color: #D32F2F; font-weight: 600; }"
                                         "QPushButton:focus { border: 1px solid #424242; border-radius: 6px; }"),
                          true);
    auto *body = text(message, 14);
    body->setObjectName(QStringLiteral("timetableDialogText"));
    frame(d, text(QStringLiteral("Remove slot?"), 18, 600), {body}, cancel, remove);
    KitModal::Options o;
    // An Escape answer is a null QVariant, whose toBool() is false: a caller testing toBool()
    // treats it like Cancel, while isNull() tells the two apart.
    o.escapeCloses = true;
    o.maxWidth = 460;
    // Suspends until the modal is answered. Nothing below uses `d`, so the dialog need not outlive
    // its answer.
    const QVariant answer = co_await KitModal::show(d, o);
    co_return answer;
}

QCoro::Task<QVariant> TimetableDialog::conflicts(QStringList messages) {
    using namespace timetable_dialogs_detail;
    auto *d = new TimetableDialog();
    auto *title = new QWidget();
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(MaterialIcons::label(MaterialIcons::warning, 24, QColor(0xFB, 0x8C, 0x00)));
    titleRow->addWidget(text(QStringLiteral("Scheduling Conflict"), 18, 600), 1);
    // The body's order is the order on screen: this heading, the scrolling list, then the closing
    // question.
    QList<QWidget *> body{text(QStringLiteral("The following conflicts were detected:"), 14, 600)};
    // The conflicts scroll between the question's title and its buttons: many of them squeezed
    // each to its first line at 800x600 (what the slot clashed with cut off) and the buttons past
    // the window's foot.
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("timetableConflictList"));
    list->setAttribute(Qt::WA_StyledBackground);
    list->setStyleSheet(QStringLiteral("#timetableConflictList { background: white; }"));
    auto *listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(8);
    for (const QString &m : messages) {
        auto *line = new QWidget();
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(4, 0, 0, 0);
        auto *dot = new QLabel(QStringLiteral("●"));
        dot->setStyleSheet(QStringLiteral("color: %1; font-size: 8px;").arg(orangeInk().name()));
        KitAccessibility::setDecorative(dot); // a bullet, not read out before each conflict
        // Aligned to the top, the bullet stays beside the first line of a conflict that takes
        // several.
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *t = text(m, 13);
        t->setObjectName(QStringLiteral("timetableConflictLine"));
        row->addWidget(t, 1);
        listCol->addWidget(line);
    }
    // The scroll area stretches the list to its own height; this takes up the excess, so a few
    // conflicts stay together at the top.
    listCol->addStretch(1);
    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("timetableConflicts"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width. This matters because the horizontal bar is off: text
    // running past the edge could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // MinimumExpanding makes the size hint the least height the layout gives the area, and lets it
    // take any spare height.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("The conflicts"));
    // Comes after readableByKeyboard so that this policy is the one in force: a list that fits is
    // no Tab stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The bar's maximum is the height left to scroll. At 0 everything is visible and Tab skips the
    // list; at 120, say, the list takes focus so that the keys can scroll it. A resize that
    // changes the range switches this again.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                     [scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    body << scroll;
    body << text(QStringLiteral("Do you want to add it anyway?"), 14);
    auto *cancel = button(d, QStringLiteral("Cancel"), "timetableDialogCancel", kFlat, false);
    auto *anyway = button(d, QStringLiteral("Add Anyway"), "timetableDialogConfirm",
                          QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                         " padding: 6px 14px; font-weight: 600; }"
                                         "QPushButton:focus { border: 2px solid #424242; }")
                              .arg(orangeInk().name()),
                          true);
    frame(d, title, body, cancel, anyway);
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 460;
    const QVariant answer = co_await KitModal::show(d, o);
    co_return answer;
}

// Supplies the wording only; reading the timetable again is left to the caller.
QString TimetableDialog::noReplyText(bool adding) {
    return adding ? QStringLiteral("No reply came in time: the entry may have been added. The timetable is read again to show it.")
                  : QStringLiteral("No reply came in time: the entry may have been removed. The timetable is read again to show it.");
}

