#pragma once
// The signed-in user's own page: the account tab (Microsoft link, version and update check, the
// user's code as a QR image, notification and display settings, the learner tiles switch, account
// deletion) and, for parents, the tab where they correct their details for the school to review.
// Also the QR pieces: qrWithCode and the generator page.
#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "widgets/utils/write_in_flight.h"

class CustomAppBar;
class KButton;
class KTabController;
class KTextController;
class KTextField;
class LoadFailedView;
class QCheckBox;
class QLabel;

// The code as text above its 250 x 250 QR image.
QWidget *qrWithCode(const QString &code);

class MyProfile : public QWidget {
    Q_OBJECT
public:
    explicit MyProfile(bool completeDetails = false, QWidget *parent = nullptr);

    // The field checks of the parent tab: the message, empty when accepted.
    static QString requiredCheck(const QString &value);
    static QString emailCheck(const QString &value);
    static QString phoneCheck(const QString &value);
    // Whether the school's menu has a "learner manage" child (the tiles switch is shown).
    static bool hasLearnerManage();

    QCoro::Task<> update();
    QCoro::Task<> linkMicrosoft();
    QCoro::Task<> checkForUpdates();
    // The code pop-up: the admission number for learners, the user's ID otherwise.
    void showCode();
    void askDelete();

    CustomAppBar *frame() const { return m_frame; }
    KTabController *tabs() const { return m_tabs; }
    bool hasParentTab() const { return m_parentTab; }
    KTextField *parentField(int i) const { return m_fields.value(i); }
    QLabel *codeLabel() const { return m_codeLabel; }
    QLabel *microsoftLabel() const { return m_msLabel; }
    LoadFailedView *parentRecordFailed() const { return m_recordFailed; }

private:
    void fillFromParentRecord();
    // The tab names, the title and the parent form's labels in the language in force.
    void retranslate();
    QWidget *accountTab();
    QWidget *parentTab();
    void refreshMicrosoft();
    void refreshTilesSwitch();
    // The learner's record, read again after a failed read, then its code shown.
    QCoro::Task<> readAdmissionCodeAgain();

    bool m_completeDetails;
    bool m_parentTab = false;
    CustomAppBar *m_frame = nullptr;
    KTabController *m_tabs = nullptr;
    QList<KTextController *> m_ctrls; // title, name, surname, e-mail, cell, ID number
    QStringList m_filled;             // what the parent record last put in each of them
    QList<KTextField *> m_fields;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_msLabel = nullptr;
    KButton *m_msButton = nullptr;
    QCheckBox *m_tilesSwitch = nullptr; // "Show Tiles", when the school's menu has Learner Manage
    KButton *m_update = nullptr;
    LoadFailedView *m_recordFailed = nullptr; // the parent record could not be read
    WriteInFlight m_updating; // one change request at a time
    bool m_readingCode = false; // the learner's record is being read again for its code
};

class QRCodeGene : public QWidget {
    Q_OBJECT
public:
    explicit QRCodeGene(QWidget *parent = nullptr);
    // The image's side: the app width (window capped at 1000) capped again at 600.
    static int sideFor(int windowWidth);
    KTextController *code() const { return m_code; }
    QLabel *image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    KTextController *m_code = nullptr;
    QLabel *m_image = nullptr;
    QWidget *m_tab = nullptr;
    QWidget *m_field = nullptr;
};
