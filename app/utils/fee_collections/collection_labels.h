#pragma once
// The labels, colours and date forms the receipts-and-collections pages share: payment-plan and
// instalment statuses, plan frequencies, collection stages and statuses, and the en_US date
// patterns the cards use. Colours are ARGB values so the data layer can hand them on.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace CollectionLabels {
constexpr quint32 kBlue = 0xFF3279B6;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kGrey = 0xFF9E9E9E;
constexpr quint32 kRed = 0xFFF44336;
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kAmber = 0xFFFFC107;

struct Label {
    QString text;
    quint32 argb = kGrey;
};

// Payment plans: "active", "completed", "cancelled", "defaulted"; anything else "Unknown".
Label planStatus(const QString &status);
// "weekly", "biweekly", "monthly"; another value unchanged; none (a null text) "Unknown".
QString frequency(const QString &frequency);
// Instalments: "pending", "paid", "overdue"; anything else "Unknown".
Label installmentStatus(const QString &status);
// Collection cases: the stage's badge colour and the status's colour (labels come from the record).
quint32 stageColor(const QString &stage);
quint32 caseStatusColor(const QString &status);
// Ageing chip of an overdue invoice: up to 30 days amber, to 60 orange, beyond red.
quint32 agingColor(qint64 daysOverdue);

// An ISO date or date-time text ("2025-03-05", "2025-03-05 14:30:00", "2025-03-05T14:30:00Z")
// written in an en_US pattern ("MMM dd, yyyy"); none when the text is not such a date.
std::optional<QString> formatDate(const QString &iso, const QString &pattern);
// formatDate, or the text as received when it does not parse.
QString dateOrText(const QString &iso, const QString &pattern);
} // namespace CollectionLabels
