#pragma once
// "/admin/drive-settings": an administrator connects the school's own Google Drive for gallery
// and resource uploads. The backend's authorisation address opens in the system browser; the
// status is read again whenever the application becomes active while the page is open.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include "widgets/utils/keyboard_keeper.h"

class DriveIntegrationController;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class DriveSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit DriveSettingsPage(QWidget *parent = nullptr);
    ~DriveSettingsPage() override;

    // The selected school's id as a whole number, 0 when it has none or it does not read.
    static int schoolId();
    static bool isAdmin();

    DriveIntegrationController *controller() const { return m_controller; }
    QCoro::Task<> confirmDisconnect();
    // Tests: the next disconnect dialog answers this without being shown.
    void answerNextConfirm(bool yes) { m_confirmAnswer = yes; }

    // What the page shows, for tests.
    QString headingText() const;
    QStringList folderLines() const;
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QToolButton *refreshButton() const { return m_refresh; }

private:
    void checkAdminAccess();
    void showFoldersOfSchool();
    void render();
    QWidget *connectionCard();

    DriveIntegrationController *m_controller = nullptr;
    bool m_ownsController = false;
    QVBoxLayout *m_connectionHost = nullptr;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on a control built again
    QPushButton *m_connect = nullptr;
    QPushButton *m_disconnect = nullptr;
    QToolButton *m_refresh = nullptr;
    QString m_heading;
    QStringList m_folders;
    QList<QLabel *> m_folderLabels;
    std::optional<bool> m_confirmAnswer;
};
