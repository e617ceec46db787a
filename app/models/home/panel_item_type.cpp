#include "panel_item_type.h"

namespace panel_item_type_detail {
struct LookRow {
    ItemType type;
    const char *icon;
    QRgb background;
    QRgb iconColor;
};
const LookRow kParentsLooks[] = {
    {ItemType::ChatMessages, "chat_bubble", 0xFFE1F5FE, 0xFF0288D1},
    {ItemType::BooksOut, "book", 0xFFEFEBE9, 0xFF6D4C41},
    {ItemType::DailyActivities, "calendar_today", 0xFFE0F7FA, 0xFF00ACC1},
    {ItemType::TimeTable, "schedule", 0xFFE8F5E9, 0xFF43A047},
    {ItemType::LearnerNotes, "note", 0xFFE0F2F1, 0xFF00897B},
    {ItemType::Merits, "star", 0xFFFFF8E1, 0xFFFFA000},
    {ItemType::Marks, "grade", 0xFFF3E5F5, 0xFF8E24AA},
    {ItemType::Raport, "assignment", 0xFFE8EAF6, 0xFF3949AB},
    {ItemType::Attendance, "fact_check", 0xFFFCE4EC, 0xFFD81B60},
    {ItemType::MyForms, "dynamic_form", 0xFFE0F7FA, 0xFF0097A7},
    {ItemType::PayFees, "circle", 0xFFFAFAFA, 0xFF757575},
    {ItemType::BusTrips, "directions_bus", 0xFFFBE9E7, 0xFFF4511E},
    {ItemType::TrackBus, "map", 0xFFE3F2FD, 0xFF1E88E5},
    {ItemType::Bookings, "storefront", 0xFFEDE7F6, 0xFF5E35B1},
};
const LookRow kLearnersLooks[] = {
    {ItemType::BooksOut, "book", 0xffefebe9, 0xff6d4c41},
    {ItemType::DailyActivities, "list_alt", 0xffe0f7fa, 0xff00acc1},
    {ItemType::TimeTable, "calendar_today", 0xffe8f5e9, 0xff43a047},
    {ItemType::LearnerNotes, "note", 0xffe0f2f1, 0xff00897b},
    {ItemType::Merits, "star", 0xfffff8e1, 0xffffa000},
    {ItemType::SportTimeTable, "sports", 0xfffff3e0, 0xfffb8c00},
    {ItemType::Marks, "grade", 0xfff3e5f5, 0xff8e24aa},
    {ItemType::Raport, "assessment", 0xffe8eaf6, 0xff3949ab},
    {ItemType::ActivityScan, "qr_code_scanner", 0xffe3f2fd, 0xff1e88e5},
    {ItemType::KoshuisEtes, "restaurant", 0xffffebee, 0xffe53935},
    {ItemType::GoingHome, "home", 0xffe8f5e9, 0xff43a047},
    {ItemType::Absent, "person_off", 0xfffafafa, 0xff757575},
    {ItemType::Calendar, "event", 0xffede7f6, 0xff5e35b1},
    {ItemType::Attendance, "fact_check", 0xfffce4ec, 0xffd81b60},
    {ItemType::ChatMessages, "chat_bubble", 0xffe1f5fe, 0xff0288d1},
    {ItemType::Elections, "how_to_vote", 0xffe8eaf6, 0xff3949ab},
    {ItemType::BusTrips, "directions_bus", 0xfffbe9e7, 0xfff4511e},
    {ItemType::TrackBus, "map", 0xffe3f2fd, 0xff1e88e5},
    {ItemType::Bookings, "storefront", 0xffede7f6, 0xff5e35b1},
};
} // namespace panel_item_type_detail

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

QString PanelItemType::name(ItemType type) { return names().value(int(type)); }

std::optional<ItemType> PanelItemType::fromName(const QString &name) {
    const qsizetype i = names().indexOf(name);
    if (i < 0)
        return std::nullopt;
    return ItemType(int(i));
}

const QList<QPair<ItemType, QString>> &PanelItemType::itemTypeDisplayNames() {
    using T = ItemType;
    static const QList<QPair<ItemType, QString>> map{
        {T::ChatMessages, QStringLiteral("Messages")},
        {T::BooksOut, QStringLiteral("Books Out")},
        {T::DailyActivities, QStringLiteral("Daily Activities")},
        {T::TimeTable, QStringLiteral("TimeTable")},
        {T::LearnerNotes, QStringLiteral("Learner Notes")},
        {T::Merits, QStringLiteral("Merits")},
        {T::SportTimeTable, QStringLiteral("Sport TimeTable")},
        {T::Marks, QStringLiteral("Marks")},
        {T::ActivityScan, QStringLiteral("Activity Scan")},
        {T::KoshuisEtes, QStringLiteral("Meal Booking")},
        {T::Raport, QStringLiteral("Rapport")},
        {T::GoingHome, QStringLiteral("Going Home")},
        {T::Absent, QStringLiteral("Absent")},
        {T::Calendar, QStringLiteral("Calendar")},
        {T::Attendance, QStringLiteral("Learner Attendance")},
        {T::Classes, QStringLiteral("Classes")},
        {T::MyForms, QStringLiteral("My Forms")},
        {T::Elections, QStringLiteral("Elections")},
        {T::BusTrips, QStringLiteral("Bus Trips")},
        {T::TrackBus, QStringLiteral("Track Bus")},
        {T::SignedOutToday, QStringLiteral("Signed Out Today")},
        {T::PayFees, QStringLiteral("School Fees")},
        {T::Bookings, QStringLiteral("Bookings")},
    };
    return map;
}

QString PanelItemType::displayName(ItemType type) {
    for (const auto &[t, label] : itemTypeDisplayNames())
        if (t == type)
            return label;
    return name(type);
}

QList<PanelItemType::PanelItem> PanelItemType::parentsPanelItems() {
    using T = ItemType;
    QList<PanelItem> out;
    for (T t : {T::ChatMessages, T::BooksOut, T::DailyActivities, T::TimeTable, T::LearnerNotes, T::Merits, T::Marks,
                T::Raport, T::Attendance, T::MyForms, T::PayFees, T::BusTrips, T::TrackBus, T::Bookings})
        out.append({name(t), displayName(t)});
    return out;
}

QList<PanelItemType::PanelItem> PanelItemType::learnersPanelItems() {
    using T = ItemType;
    QList<PanelItem> out;
    for (T t : {T::ChatMessages, T::ActivityScan, T::Marks, T::Raport, T::TimeTable, T::SportTimeTable, T::Merits,
                T::DailyActivities, T::BooksOut, T::LearnerNotes, T::KoshuisEtes, T::GoingHome, T::Absent, T::Attendance,
                T::Elections, T::BusTrips, T::TrackBus, T::Bookings})
        out.append({name(t), t == T::Raport ? QStringLiteral("Report") : displayName(t)});
    return out;
}

PanelItemType::TileLook PanelItemType::look(Panel panel, ItemType type) {
    using namespace panel_item_type_detail;
    const auto find = [type](const auto &rows) -> TileLook {
        for (const LookRow &r : rows)
            if (r.type == type)
                return TileLook{QString::fromLatin1(r.icon), r.background, r.iconColor};
        return TileLook{QStringLiteral("error"), 0xFFFAFAFA, 0xFF757575};
    };
    return panel == Panel::Parents ? find(kParentsLooks) : find(kLearnersLooks);
}

PanelItemType::TileLook PanelItemType::tileLook(Panel panel, ItemType type, bool selected) {
    TileLook l = look(panel, type);
    if (selected) {
        l.background = kSelectedBackground;
        l.iconColor = kAccent;
    }
    return l;
}
