#pragma once
// The search bottom sheet of the kit's pick-from-list fields on narrow windows: a header
// "Select <label>", a search field, a status line with the number of results and the list.
// It searches either through an asynchronous loader (debounced, newest query wins) or by
// filtering a fixed list as the user types. Closing it with a row gives that row's text.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class ClockTimer;
class LoadingIndicator;

// A loader that cannot tell a failure from "none found" (a failure reads as no results).
using KSuggestionsLoader = std::function<QCoro::Task<QStringList>(QString)>;
// A loader that can: nullopt = the search could not be made (said, with a way to try again); an
// empty list = nothing matches.
using KSearchLoader = std::function<QCoro::Task<std::optional<QStringList>>(QString)>;

namespace KSuggestions {
// The older form as a search loader: its answer is always taken as found.
KSearchLoader asSearch(KSuggestionsLoader loader);
} // namespace KSuggestions

class SearchSheet : public QWidget {
    Q_OBJECT
public:
    // Loader form: asks the loader for the empty query at once.
    SearchSheet(const QString &label, const QString &initialText, KSuggestionsLoader loader, int debounceMs,
                QWidget *parent = nullptr);
    SearchSheet(const QString &label, const QString &initialText, KSearchLoader loader, int debounceMs,
                QWidget *parent = nullptr);
    // Fixed-list form: starts filtered by the initial text.
    SearchSheet(const QString &label, const QString &initialText, const QStringList &options, QWidget *parent = nullptr);

    QString title() const;
    QString statusText() const;
    QStringList rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    bool showsEmptyState() const;
    // The newest search could not be made: the failure line and "Try again" show.
    bool showsFailure() const { return !m_loading && m_failed; }
    void retry(); // "Try again": the search for the text in the field, at once
    QLineEdit *searchField() const { return m_search; }
    // The text of the row marked as current (the initial text, when listed).
    QString currentRow() const;

    void choose(const QString &row);   // a tap on a row
    void closeWithoutChoice();         // the close button
    void clearSearch();                // the clear button

    // Local filter: the options whose lower-case form contains the lower-case text, in order.
    static QStringList filter(const QStringList &options, const QString &text);

private:
    void build(const QString &label);
    void onEdited(const QString &text);
    QCoro::Task<> fetch(QString query);
    void render();

    QString m_label;
    QString m_initial;
    KSearchLoader m_loader;
    QStringList m_options;
    int m_debounceMs = 0;
    QStringList m_rows;
    bool m_loading = false;
    bool m_failed = false;
    QString m_newest;
    ClockTimer *m_timer = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_status = nullptr;
    LoadingIndicator *m_statusRing = nullptr;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_emptyHint = nullptr;
};
