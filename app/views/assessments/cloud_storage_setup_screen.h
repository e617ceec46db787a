#pragma once
// "/assessments/cloud-setup": the school's Google Drive for assessment files. Everyone sees the
// account's status and can reload it; administrators connect (a Google sign-in whose token goes
// to the backend), test folder creation and disconnect. Connecting and testing keep their busy
// flags in the assessment controller and finish even when the page has closed.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include "widgets/utils/keyboard_keeper.h"

class AssessmentController;
class QVBoxLayout;

class CloudStorageSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit CloudStorageSetupScreen(QWidget *parent = nullptr);
    // A disconnect that went out and got no reply in time: it may have been done.
    static constexpr const char *kDisconnectNoReplyText = "No reply came in time: Google Drive may have been disconnected. Please "
                                                          "check its status before disconnecting it again.";

    // "Just now", "3 minutes ago", "1 hour ago", "7 days ago", "4/3/2025"; text that does not read
    // as a date-time comes back unchanged.
    static QString formatDateTime(const QString &text, const QDateTime &now);

    // The operations behind the buttons; each clears its controller flag when it ends.
    static QCoro::Task<> connectProvider();
    static QCoro::Task<> testFolderCreation();
    static QCoro::Task<> disconnectProvider();
    QCoro::Task<> showDisconnectDialog();
    // Tests: the next disconnect dialog answers this without being shown.
    void answerNextConfirm(bool yes) { m_confirmAnswer = yes; }

    // What the page shows, for tests.
    bool showsSpinner() const { return m_spinnerShown; }
    QString statusChipText() const { return m_chip; }
    QStringList buttonTexts() const; // the provider card's buttons, in order, "(disabled)" after disabled ones
    QStringList detailRows() const { return m_details; }
    void pressButton(const QString &text);

private:
    void render();
    QWidget *introCard();
    QWidget *providerCard();
    QWidget *howToCard();

    AssessmentController *m_controller = nullptr;
    QVBoxLayout *m_body = nullptr;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on a control built again
    bool m_spinnerShown = false;
    QString m_chip;
    QStringList m_details;
    QWidget *m_providerCard = nullptr;
    std::optional<bool> m_confirmAnswer;
};
