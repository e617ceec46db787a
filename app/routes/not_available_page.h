#pragma once
// Stands in for a page that this version does not have yet: a short notice and a back button.
#include <QWidget>

class NotAvailablePage : public QWidget {
    Q_OBJECT
public:
    static const QString text; // "This page is not available in this version."
    explicit NotAvailablePage(const QString &builderKey, QWidget *parent = nullptr);
    QString builderKey() const { return m_key; }

private:
    QString m_key;
};

// A bare page with one centred text (used where a route has no page for missing input).
class RouteNoticePage : public QWidget {
    Q_OBJECT
public:
    explicit RouteNoticePage(const QString &text, QWidget *parent = nullptr);
};
