#pragma once
// Stands in for a page that this version does not have yet: a short notice and a way out. "Back"
// when there is a page to go back to; otherwise (the page is the root of the stack, as after a
// sign-in into a page not built yet) "Log Out", which signs out to the sign-in screen.
#include <QWidget>

class QLabel;
class QPushButton;

class NotAvailablePage : public QWidget {
    Q_OBJECT
public:
    static const QString text; // "This page is not available in this version."
    explicit NotAvailablePage(const QString &builderKey, QWidget *parent = nullptr);
    // The same way out under another heading and message.
    NotAvailablePage(const QString &builderKey, const QString &heading, const QString &message, QWidget *parent = nullptr);
    QString builderKey() const { return m_key; }
    // Names the page it stands in for, over its heading (and to a screen reader).
    void setPageName(const QString &name);
    QPushButton *backButton() const { return m_back; }
    QPushButton *logOutButton() const { return m_logOut; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void updateWayOut();

    QString m_key;
    QLabel *m_pageName = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_logOut = nullptr;
};

// A page with one centred text (used where a route has no page for missing input), with the
// same way out.
class RouteNoticePage : public QWidget {
    Q_OBJECT
public:
    explicit RouteNoticePage(const QString &text, QWidget *parent = nullptr);
    QPushButton *backButton() const { return m_back; }
    QPushButton *logOutButton() const { return m_logOut; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QPushButton *m_back = nullptr;
    QPushButton *m_logOut = nullptr;
};
