#pragma once
// The slim bar of a shrinking header: a white menu button and, when there are tabs, one pill per
// tab that scrolls sideways. The selected tab's pill is highlighted; tapping another pill selects
// its tab through the page's tab controller.
#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/builders/k_tab_controller.h"
#include "widgets/style/app_style.h"

class QToolButton;
class QScrollArea;
class QVariantAnimation;

// One tab pill: white label on a highlight that fades in and out over 200 ms.
class KTabPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit KTabPill(const QString &label, QWidget *parent = nullptr);
    bool isSelectedPill() const { return m_selected; }
    void setSelectedPill(bool on);
    // 0 plain, 1 fully highlighted (animated between the two).
    qreal highlight() const { return m_highlight; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
    qreal m_highlight = 0;
    QVariantAnimation *m_anim = nullptr;
};

class CollapsedAppBarWithTabs : public QWidget {
    Q_OBJECT
public:
    // `tabs` in the page frame's form; absent entries give no pill, an entry without a label reads
    // "Tab". The controller belongs to the page; the pills follow it.
    CollapsedAppBarWithTabs(KTabController *tabController, const QList<KTabEntry> &tabs, std::function<void()> onMenu,
                            const QColor &background = KitColors::materialBlue, QWidget *parent = nullptr);

    QToolButton *menuButton() const { return m_menu; }
    QScrollArea *pillStrip() const { return m_strip; }
    const QList<KTabPill *> &pills() const { return m_pills; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void select(int index);

    QPointer<KTabController> m_controller;
    std::function<void()> m_onMenu;
    QColor m_background;
    QToolButton *m_menu = nullptr;
    QScrollArea *m_strip = nullptr;
    QList<KTabPill *> m_pills;
};

// The tab pages of a shrinking-header page: one page per present tab entry, following the tab
// controller, with no top inset so they start right under the pinned header. Pass the result as
// the body of FloatingCustomAppBar.
QWidget *wrapTabBarViewForNestedScroll(KTabController *tabController, const QList<KTabEntry> &tabs);
