#pragma once
// A search field whose suggestions come from the caller's asynchronous loader, asked after a
// pause in typing. At least 600 px wide the field and its suggestions stand in the page; below
// that a tappable field opens a search sheet.
#include <QPointer>
#include <QWidget>

#include "controllers/forms/k_text_controller.h"
#include "widgets/input/search_sheet.h"

class ClockTimer;
class KTextField;
class QLabel;
class QListWidget;

class FixedAutoComplete : public QWidget {
    Q_OBJECT
public:
    FixedAutoComplete(KTextController *controller, std::function<void(const QString &)> onTapCallback,
                      KSuggestionsLoader suggestionsLoader, const QString &label, bool required, int debounceMs,
                      QWidget *parent = nullptr);
    // With a loader that can say the search could not be made (nullopt): a failure line with
    // "Try again" shows under the field, and in the sheet.
    FixedAutoComplete(KTextController *controller, std::function<void(const QString &)> onTapCallback,
                      KSearchLoader searchLoader, const QString &label, bool required, int debounceMs,
                      QWidget *parent = nullptr);

    bool usesModal() const;
    QStringList suggestions() const { return m_suggestions; }
    bool isLoading() const { return m_loading; }
    bool suggestionBoxShown() const;
    bool searchFailed() const { return !m_loading && m_failed; }
    QWidget *failureLine() const { return m_failedLine; }
    void retry(); // "Try again": the newest text searched again at once
    KTextField *inlineField() const { return m_field; }
    QWidget *modalTrigger() const { return m_trigger; }

    void onSuggestionSelected(const QString &text);
    // The modal form's tap: opens the sheet and takes its answer.
    QCoro::Task<> openSearchModal();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void onTextChanged(const QString &text);
    QCoro::Task<> getSuggestions(QString query);
    void applyForm();
    void renderSuggestions();

    QPointer<KTextController> m_ctrl;
    std::function<void(const QString &)> m_onTap;
    KSearchLoader m_loader;
    QString m_label;
    bool m_required;
    int m_debounceMs;
    QStringList m_suggestions;
    bool m_loading = false;
    bool m_failed = false;
    quint64 m_querySeq = 0; // the newest search asked for; a choice also ends the ones on their way
    QString m_pending;
    ClockTimer *m_timer = nullptr;
    QWidget *m_inline = nullptr;
    KTextField *m_field = nullptr;
    QListWidget *m_box = nullptr;
    QWidget *m_spinner = nullptr; // the box with its turning ring while a search runs
    QWidget *m_failedLine = nullptr;
    QWidget *m_trigger = nullptr;
    QLabel *m_triggerText = nullptr;
};
