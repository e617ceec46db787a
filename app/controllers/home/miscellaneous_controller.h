#pragma once
// App-wide shared state that screens knowing nothing of each other share: the busy and upload
// flags, the home panel's items and selection, reload requests of paged lists, the shared
// code-scan field and the web-view ready flag. Registered permanently at start-up.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "services/home/miscellaneous_service.h"

class KTextController;

class MiscellaneousController : public Controller {
    Q_OBJECT
public:
    // A home panel item: its item type (the type's name) and its display name.
    using MenuItem = QPair<QString, QString>;

    Rx<QList<MenuItem>> menuItems;
    Rx<int> selectedMenuItem{-1};
    // The class type chosen on My Classes, by its tile: 0 Academic, 1 Sport, 2 Admin (the hostel);
    // -1 while a home screen sets itself up. The teachers panel and a learner's notes and merits
    // ask for that type's records.
    Rx<int> selectedTab{0};
    Rx<bool> isLoading{false};
    Rx<bool> isUploading{false};
    Rx<bool> refreshList{false};
    Rx<QStringList> pagesToRefresh;
    KTextController *codeScanEditing = nullptr; // created on start, released on close
    Rx<bool> webviewReady{false};


    void onInit() override;
    void onClose() override;

    // The id of the class type a tab stands for, as the backend names types ("2" academic, "1"
    // sport, "3" hostel); none for a value that is no tab (-1 included).
    static std::optional<QString> classTypeOfTab(int tab);

    // Marks the web view ready; answers true.
    QCoro::Task<bool> checkWebview();
    // Asks the paged lists to reload through the marker "token"; false when that failed.
    QCoro::Task<bool> createToken();
    // Uploads a photo of a learner, teacher, staff member or user; true when it was accepted.
    QCoro::Task<bool> uploadImage(QString entityId, QByteArray bytes, QString extension, QString uploadCase);
    // The same, telling a photo that got no reply in time (it may be stored) from a failed one.
    QCoro::Task<MiscellaneousService::PhotoUpload> uploadImageWrite(QString entityId, QByteArray bytes, QString extension,
                                                                    QString uploadCase);

private:
    void forgetScannedCode();
    static QString uploaderId();
    static QString selectedSchoolId();
};
