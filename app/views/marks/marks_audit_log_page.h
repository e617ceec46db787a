#pragma once
// "/marksAuditLog": the history of mark changes, newest first as the backend orders it, with a
// learner search over the loaded entries, a date range, "Load More" by pages of 50 and an undo
// of one change for the users the rules allow.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/marks/marks_audit_log_controller.h"
#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

class MarksAuditLogPage : public QWidget {
    Q_OBJECT
public:
    explicit MarksAuditLogPage(const Json &arguments, QWidget *parent = nullptr);

    MarksAuditLogController &controller() { return m_c; }
    QString titleText() const;
    QLineEdit *searchField() const { return m_search; }
    QPushButton *clearButton() const { return m_clear; }
    QString resultsText() const;
    QString pagingText() const;
    QString contentText() const; // the message, empty-state or loading text shown instead of cards
    QList<QWidget *> cards() const { return m_cards; }
    QList<QPushButton *> undoButtons() const;

    QCoro::Task<> undoEntry(Json entry);
    QCoro::Task<> pickDate(bool from);

    // The date dialog (tests answer it).
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QString title)>;
    static void setDatePicker(DatePicker picker);

private:
    // The whole content again: the loading bar, the message, the empty state or every card.
    void render();
    // Cards added for entries the shown list gained at its end (a further page); any other
    // change of the list renders it again.
    void showEntries();
    // The line under the cards ("Loading more...", "Load More", "All n entries loaded") and the
    // results count above them.
    void renderPaging();
    void renderUndoState();
    // An Undo on or off while an undo runs: its ring in place of its icon.
    static void showUndoing(QPushButton *undo, bool undoing);
    void renderFilters();
    QWidget *card(const Json &entry);

    MarksAuditLogController m_c;
    // The school and session the log was opened for: its entries are that school's changes.
    SentFor m_openedFor = SentFor::now();
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_from = nullptr;
    QPushButton *m_to = nullptr;
    QPushButton *m_clear = nullptr;
    QTimer *m_searchTimer = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QList<QWidget *> m_cards;
    QList<Json> m_built; // the entries m_cards show, in order
    bool m_listShown = false; // the content is the list of cards (not loading, a message or empty)
    QLabel *m_results = nullptr;
    QWidget *m_paging = nullptr; // holds the line under the cards
    KeyboardKeeper m_pagingKeyboard{nullptr}; // the keyboard stays on "Load More" built again
    KeyboardKeeper m_keyboard{nullptr}; // and on a card's Undo (or Retry) built again, or off while an undo runs
    QString m_pagingText;
    QString m_contentText;
};
