#pragma once
// The gym member's recent visits, each a white rounded row with the date on the left and the time
// on the right, each under its small caption. Rows are painted by a delegate, as the kit's long
// lists are: a rich-text label for each visit made a member of many visits slow to show.
#include <QListView>
#include <QString>

class QStandardItemModel;

class GymVisitsView : public QListView {
    Q_OBJECT
public:
    // The tallest the list grows before it scrolls.
    static constexpr int kMaxHeight = 260;

    explicit GymVisitsView(QWidget *parent = nullptr);
    // Each visit's date and time, as shown.
    void setVisits(const QList<std::pair<QString, QString>> &visits);
    int count() const;
    // What a screen reader says for a row ("Date: ..., Time: ...").
    QString rowText(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QStandardItemModel *m_model;
};
