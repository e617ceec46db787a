#pragma once
// The criteria bar of the marks capture page as one view over a model (never a widget per
// criterion): a horizontal list of cards, one per entry, each with the description, the
// weighting and the completion bar (40 x 4) with its percentage. The selected entry is filled
// blue and written in white; the others are white with a grey border; the bar is white on the
// selected entry, green at 100 % and amber below. A click (Enter or Space on the current card)
// selects an entry; the context menu (a long press, or the menu key) asks for its options.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "models/marks/marks_capture_state.h"

class MarksCriteriaModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { WeightingRole = Qt::UserRole + 1, CompletionRole, SelectedRole };
    explicit MarksCriteriaModel(MarksCaptureState &state, QObject *parent = nullptr);
    // The entries, the selection or the marks changed: everything is read again.
    void reload();
    // The marks of one entry changed: its completion is computed again.
    void refreshCompletion(int entry);
    // The percentage shown: the share of learners with a mark, cut to a whole number ("66%").
    QString completionText(int entry) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    MarksCaptureState &m_state;
    QList<double> m_completion;
};

class MarksCriteriaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The chosen card's fill, under white words.
    static QColor selectedFill();
    static constexpr int kCardHeight = 64;
    static constexpr int kGap = 6;
};

class MarksCriteriaBar : public QListView {
    Q_OBJECT
public:
    explicit MarksCriteriaBar(MarksCaptureState &state, QWidget *parent = nullptr);
    MarksCriteriaModel *criteriaModel() const { return m_model; }
    // Reads the entries again; the keyboard's card stays where it was (a reset of the model
    // forgets it, and Right or Enter then began again from the first card).
    void reload();

signals:
    void entryPressed(int entry);
    void optionsRequested(int entry);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    MarksCriteriaModel *m_model = nullptr;
};
