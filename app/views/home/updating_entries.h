#pragma once
// A test page: ten labelled text fields ("Testing 0" to "Testing 9") and an "Update" button.
#include <QWidget>

class UpdatingEntries : public QWidget {
    Q_OBJECT
public:
    explicit UpdatingEntries(QWidget *parent = nullptr);
};
