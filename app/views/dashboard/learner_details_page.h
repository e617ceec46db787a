#pragma once
// One learner as the principal sees it: marks, attendance, merits and demerits, open detentions
// and the discipline-academic correlation from one combined record, as three summary cards over
// tabs ("Subjects", "Recent", "Attendance", "Merits/Demerits" and, when the record has one,
// "Correlation"). Missing parts read as empty; no record at all (a failed or refused read) shows
// the error view with Retry. A detention's booking page opens in the browser
// only when its address is http or https.
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class LoadFailedView;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class PlainAppBar;

class LearnerDetailsPage : public QWidget {
    Q_OBJECT
public:
    LearnerDetailsPage(QString learnerId, QString year, std::optional<QString> term = std::nullopt, QWidget *parent = nullptr);

    // Pushes the page on the navigation stack.
    static void open(const QString &learnerId, const QString &year, const QString &term);

    QCoro::Task<> loadLearnerDetails();
    // Opens a booking address in the system browser; anything but http(s) is refused.
    QCoro::Task<> openBookingUrl(QString address);

    // "loading", "error" or "loaded".
    QString viewShown() const;
    QTabWidget *tabs() const { return m_tabs; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *errorLabel() const { return m_error; }
    QWidget *loadedView() const { return m_loaded; }

private:
    void showDetails(const Json &details);
    // After a load from Refresh or Retry: the keyboard, parked on the page meanwhile, goes to the
    // shown view's Refresh or Retry.
    void giveBackKeyboard();

    QString m_learnerId;
    QString m_year;
    std::optional<QString> m_term;
    QStackedWidget *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_loaded = nullptr;
    QLabel *m_error = nullptr;
    LoadFailedView *m_errorBox = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_refresh = nullptr;
    bool m_keyboardParked = false;
};
