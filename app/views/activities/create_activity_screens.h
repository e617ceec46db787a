#pragma once
// "/CreateActivityType" (a type's name and its calendar colour, alpha included) and
// "/CreateActivity" (an activity of an existing type). Each screen closes only once the backend
// stored the new record; otherwise it stays with what was typed.
#include <QColor>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/activities/activity_schedule.h"

class FixedAutoComplete;
class KButton;
class KColorPicker;
class KTextController;
class KTextField;

class CreateActivityType : public QWidget {
    Q_OBJECT
public:
    explicit CreateActivityType(QWidget *parent = nullptr);
    void changeColor(const QColor &c);
    QColor pickedColor() const { return m_color; }
    // The colour as sent: eight upper-case hexadecimal digits, alpha first.
    QString colourText() const;
    QCoro::Task<bool> create();

private:
    KTextController *m_name = nullptr;
    KTextField *m_nameField = nullptr;
    KColorPicker *m_picker = nullptr;
    KButton *m_create = nullptr;
    QColor m_color = QColor::fromRgba(0xFF443A49);
    bool m_saving = false;
};

class CreateActivity : public QWidget {
    Q_OBJECT
public:
    explicit CreateActivity(QWidget *parent = nullptr);
    // A suggestion picked: the first found type with that name becomes the chosen type.
    void chooseType(const QString &name);
    const ActivityType &chosenType() const { return m_type; }
    QCoro::Task<bool> create();

private:
    KTextController *m_name = nullptr;
    KTextController *m_typeSearch = nullptr;
    KTextField *m_nameField = nullptr;
    FixedAutoComplete *m_types = nullptr;
    KButton *m_create = nullptr;
    ActivityType m_type;
    bool m_saving = false;
};
