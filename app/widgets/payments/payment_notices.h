#pragma once
// The notices of the payment buttons: a title and a message on a coloured bar at the bottom of
// the window.
#include <QString>
#include <QtGlobal>

namespace PaymentNotices {
// The notices' text is white: each bar is a shade of its colour dark enough to carry it at 4.5:1
// or better (red 5.6, green 5.1, orange 4.7, blue 5.8, grey-blue 7.2).
constexpr quint32 kRed = 0xFFC62828;
constexpr quint32 kGreen = 0xFF2E7D32;
constexpr quint32 kOrange = 0xFFC25100;
constexpr quint32 kBlue = 0xFF1565C0;
constexpr quint32 kGreyBlue = 0xFF455A64;

void show(const QString &title, const QString &message, quint32 argb, int durationMs);
// "Payment Processing": the payment may still arrive; the backend confirms it from the gateway.
void processing();
} // namespace PaymentNotices
