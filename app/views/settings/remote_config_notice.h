#pragma once
// The notices of the remote configuration that block the application: maintenance ("Retry") and
// the forced update ("Update Now"). The layer covers the pages, takes the keyboard and turns the
// pages below it off until the notice goes; neither a click outside nor Escape closes it.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QFrame;
class QLabel;
class RemoteConfigService;

class RemoteConfigNotice : public QWidget {
    Q_OBJECT
public:
    // Covers `host` (the widget holding the pages) and blocks `pages` while a notice is shown.
    RemoteConfigNotice(RemoteConfigService &service, QWidget *host, QWidget *pages);
    static RemoteConfigNotice *attach(QWidget *host, QWidget *pages);

    QFrame *card() const { return m_card; }
    // The desktop download page "Update Now" opens ("public_website" + "/download.html").
    static QString downloadPageUrl();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void render();
    void buildMaintenance();
    void buildForceUpdate();
    void showRetrying(); // Retry waits while its fetch is out
    static QCoro::Task<> openDownloadPage(QPointer<QLabel> openFailed);
    QPointer<RemoteConfigService> m_service;
    QPointer<QWidget> m_pages;
    QPointer<QWidget> m_returnFocus; // the page's control that had the keyboard before the notice
    QFrame *m_card = nullptr;
};
