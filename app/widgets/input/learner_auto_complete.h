#pragma once
// The kit's field for choosing one learner of the selected school by typing part of a name or an
// admission number. Two forms: inline (a text field with floating suggestions, windows at least
// 600 wide) and modal (a tappable box opening a search sheet, narrow windows); `useModal` forces one.
// The choice reaches the caller through `onSelected` and the caller's controller text.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "widgets/input/learner_suggestion_overlay.h"

class ClockTimer;
class KTextController;
class KTextField;

class QLabel;

// A tappable icon after a field's text and what a tap runs.
struct KIconAction {
    char16_t icon = 0;
    std::function<void()> action;
    QString label{}; // what the icon button does, for screen readers; empty: the icon's name
};

struct LearnerAutoCompleteOptions {
    KTextController *controller = nullptr; // owned by the caller, never deleted here
    std::function<void(const LearnersModal &)> onSelected;
    QString label;
    bool required = false;
    int debounceMs = 300;
    QList<KIconAction> suffixIcon;
    std::optional<bool> useModal; // none: the window width decides
};

class LearnerAutoComplete : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverlayGap = 4;
    static constexpr int kFocusGraceMs = 200;

    explicit LearnerAutoComplete(LearnerAutoCompleteOptions options, QWidget *parent = nullptr);
    ~LearnerAutoComplete() override;

    void setRequired(bool required);
    void setLabel(const QString &label);

    bool usesModal() const;
    KTextField *textField() const { return m_field; }
    QWidget *modalTrigger() const { return m_trigger; }
    QString labelText() const; // empty when no label line is shown
    QString triggerText() const;
    const QList<LearnersModal> &suggestions() const { return m_suggestions; }
    bool isLoading() const { return m_loading; }
    bool searchFailed() const { return m_failed; }
    QString lastQuery() const { return m_lastQuery; }
    const std::optional<LearnersModal> &chosenLearner() const { return m_chosen; }
    LearnerSuggestionOverlay *overlay() const { return m_overlay; }

    // Opens the search sheet; a learner it returns is chosen.
    QCoro::Task<> openSearchModal();
    void onLearnerSelected(const LearnersModal &learner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildField();
    void updateForm();
    void refreshTrigger();
    void onTextChanged(const QString &text);
    QCoro::Task<> getSuggestions(QString query);
    void onFocusChange(bool focused);
    void updateOverlay();
    void showOverlay();
    void placeOverlay();
    void removeOverlay();
    void watchAncestors();

    LearnerAutoCompleteOptions m_o;
    QLabel *m_labelLine = nullptr;
    KTextField *m_field = nullptr;
    QWidget *m_trigger = nullptr;
    QWidget *m_triggerAvatar = nullptr;
    QLabel *m_triggerText = nullptr;
    QLabel *m_triggerSearch = nullptr;
    ClockTimer *m_debounce = nullptr;
    QString m_pending;
    QList<LearnersModal> m_suggestions;
    bool m_loading = false;
    bool m_failed = false; // the last search failed: the overlay says so instead of closing
    QString m_lastQuery;
    quint64 m_searchSeq = 0; // bumped by each search and by a choice: older replies are dropped
    std::optional<LearnersModal> m_chosen;
    QPointer<LearnerSuggestionOverlay> m_overlay;
    bool m_hasFocus = false;
    QList<QPointer<QWidget>> m_watched;
};
