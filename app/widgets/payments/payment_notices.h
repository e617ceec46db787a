#pragma once
// The notices of the payment buttons: a title and a message on a coloured bar at the bottom of
// the window.
#include <QString>
#include <QtGlobal>

namespace PaymentNotices {
// The notices' text is white: the error red is dark enough to carry it (5.6:1).
constexpr quint32 kRed = 0xFFC62828;
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kOrange = 0xFFFF9800;
constexpr quint32 kBlue = 0xFF2196F3;
constexpr quint32 kGreyBlue = 0xFF607D8B;

void show(const QString &title, const QString &message, quint32 argb, int durationMs);
// "Payment Processing": the payment may still arrive; the backend confirms it from the gateway.
void processing();
} // namespace PaymentNotices
