#pragma once
// The pieces the accounting reports are drawn with: tinted boxes, the report's heading, a side's
// card (title, lines, total) and the centred figures of a check line.
#include <QString>
#include <functional>

#include "core/json.h"

class QLabel;
class QObject;
class QStandardItemModel;
class QVBoxLayout;
class QWidget;

namespace ReportParts {
// A box named `name` with a rounded background in `background` (a CSS colour).
QWidget *tinted(const QString &name, const QString &background, int radius = 10);
// A report's tinted heading: the icon, the bold title and under it `period` (named periodName).
// Its layout is a QHBoxLayout, for a badge at the right.
QWidget *heading(const QString &name, const QString &background, char16_t icon, quint32 iconColor, const QString &title,
                 int titleSize, const QString &period, const QString &periodName);
// A side of a report on a card: the icon and title in `color` (a grey subtitle under them when
// given), a rule, what `fill` adds, a thick rule, then totalLabel and the total (named name + "Total").
QWidget *section(const QString &title, char16_t icon, quint32 color, const QString &subtitle,
                 const std::function<void(QVBoxLayout *)> &fill, const QString &totalLabel, const Json &total, const QString &name);
// The grey line of a section without lines (named name + "Empty").
QLabel *emptyLine(const QString &text, const QString &name);
// Account lines as a model: code (grey), name, balance (in `color`, right-aligned).
QStandardItemModel *accountLines(const Json &rows, quint32 color, QObject *parent);
// A grey label over an amount in `color` (named `name`), both centred.
QWidget *centredFigure(const QString &label, const Json &value, quint32 color, const QString &name);
} // namespace ReportParts
