#pragma once
// The role choice: a drop-down over the school's role catalogue. In request mode ("Request Role")
// the learner and bus-driver roles are offered too; in review mode ("Display Pending") choosing a
// role loads the first page of its requests. The chosen role is the channel controller's.
#include <QList>
#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "models/identity/roles_all_model.h"

class KDropDown;
class LoadFailedView;

class RoleSelect : public QWidget {
    Q_OBJECT
public:
    explicit RoleSelect(bool isUser = false, QWidget *parent = nullptr);

    // The catalogue as offered: in request mode "Learner" ("4") then "Bus Driver" ("9") are
    // appended when missing.
    static QList<RolesAllModel> offered(const QList<RolesAllModel> &catalogue, bool isUser);
    // The choice texts: the non-empty descriptions, in order.
    static QStringList choiceTexts(const QList<RolesAllModel> &offered);

    KDropDown *dropDown() const { return m_drop; }
    // Shown while the school's roles could not be read and none are held.
    LoadFailedView *loadFailed() const { return m_failed; }
    // A user's choice of the text (first entry with that description).
    void choose(const QString &text);

private:
    void rebuild();
    void showFailure();
    bool m_isUser;
    bool m_built = false; // the constructor has run: the page's own first load has been asked for
    KDropDown *m_drop = nullptr;
    LoadFailedView *m_failed = nullptr;
    QList<RolesAllModel> m_offered;
};

// The grey rounded frame role choices sit in (24 at the sides, 20 below).
QWidget *underNeathWrapper(QWidget *child, std::optional<QMargins> padding = std::nullopt);
