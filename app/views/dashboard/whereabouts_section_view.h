#pragma once
// The "Learner Whereabouts" section's body: five head-count cards that double as the status
// filter, today's timeline, the grade filter, and the learners matching the filters (ten cards,
// then "View All" opening every learner in a sheet built as it scrolls). A learner opens its
// details. Photos come through the image cache as their cards come into view. A rebuild keeps the
// keyboard on the card or filter that had it (Clear Filters, gone with the filters, hands it to the
// grade filter).
#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/dashboard/whereabouts_status.h"
#include "models/dashboard/whereabouts_summary.h"
#include "widgets/utils/keyboard_keeper.h"

class QComboBox;
class QGridLayout;
class QListView;
class QPushButton;
class QVBoxLayout;

// The learners as a list model (one card per row); a learner's photo is asked for the first time
// its card is painted, and the row repaints when it arrives.
class WhereaboutsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit WhereaboutsListModel(QList<WhereaboutsStatus> learners, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const WhereaboutsStatus &learner(int row) const { return m_learners[row]; }
    // The photo when loaded; starts loading it otherwise (null until then).
    QPixmap photo(int row) const;
    int photoRequests() const { return int(m_requested.size()); }

private:
    QCoro::Task<> load(QString address);
    QList<WhereaboutsStatus> m_learners;
    mutable QHash<QString, QPixmap> m_photos;
    mutable QSet<QString> m_requested;
};

class WhereaboutsSectionView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString &status)> setStatus; // "all" clears
        std::function<void(const QString &grade)> setGrade;
        std::function<void()> clearFilters;
    };
    explicit WhereaboutsSectionView(Actions actions, QWidget *parent = nullptr);
    void setData(const std::optional<WhereaboutsSummary> &summary, const QList<WhereaboutsStatus> &learners, const QString &status,
                 const QString &grade);

    // The photo address of a learner's picture: the uploads base (a setting), "channels/", the
    // school's id, "/Fotos/" and the file; empty without a photo or with a file name that is not
    // a plain name.
    static QString photoAddress(const QString &photo, const QString &schoolId);
    // Initials of a learner's name and surname ("?" for a missing part).
    static QString initials(const WhereaboutsStatus &learner);
    // What a screen reader says for a learner's card: the name, the status badge, the grade and
    // the admission number, as the card shows them.
    static QString spokenCard(const WhereaboutsStatus &learner);
    // The timeline's events of the learners, earliest first.
    static QList<Json> timelineEvents(const QList<WhereaboutsStatus> &learners);
    // Count-card columns for a window width: 5 above 1200, 3 above 600, else 2.
    static int cardColumns(int windowWidth);
    static int learnerColumns(int windowWidth) { return windowWidth > 900 ? 2 : 1; }

    QPushButton *countCard(const QString &statusKey) const;
    QComboBox *gradeBox() const { return m_grade; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *viewAllButton() const { return m_viewAll; }
    int learnerCardCount() const;
    // Opens every learner in the sheet (as "View All").
    void showAll();
    // The details dialog of a learner.
    static void showDetails(const WhereaboutsStatus &learner);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    QWidget *countCards();
    QWidget *filters();
    QWidget *learnerList();

    Actions m_actions;
    std::optional<WhereaboutsSummary> m_summary;
    QList<WhereaboutsStatus> m_learners;
    QString m_status = QStringLiteral("all");
    QString m_grade_ = QStringLiteral("all");
    bool m_built = false;
    int m_columns = 0;
    int m_learnerColumns = 0;
    QVBoxLayout *m_column;
    QHash<QString, QPushButton *> m_countCards;
    QComboBox *m_grade = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_viewAll = nullptr;
    QWidget *m_learnerGrid = nullptr;
    KeyboardKeeper m_keyboard{this}; // the card or filter chosen, across the rebuild it causes
};
