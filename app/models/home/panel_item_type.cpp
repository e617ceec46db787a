#include "panel_item_type.h"

const QStringList &PanelItemType::names() {
    static const QStringList list{
        QStringLiteral("BooksOut"),     QStringLiteral("DailyActivities"), QStringLiteral("TimeTable"),
        QStringLiteral("LearnerNotes"), QStringLiteral("Merits"),          QStringLiteral("SportTimeTable"),
        QStringLiteral("Marks"),        QStringLiteral("Raport"),          QStringLiteral("ActivityScan"),
        QStringLiteral("KoshuisEtes"),  QStringLiteral("GoingHome"),       QStringLiteral("Absent"),
        QStringLiteral("Calendar"),     QStringLiteral("Attendance"),      QStringLiteral("Classes"),
        QStringLiteral("ChatMessages"), QStringLiteral("MyForms"),         QStringLiteral("Elections"),
        QStringLiteral("BusTrips"),     QStringLiteral("TrackBus"),        QStringLiteral("SignedOutToday"),
        QStringLiteral("PayFees"),      QStringLiteral("Bookings")};
    return list;
}

bool PanelItemType::isItemType(const QString &name) { return names().contains(name); }
