#pragma once
// The white-on-blue search bar of the menu options screen. Typing reports each change; the
// search tile at its right is decoration only.
#include <QWidget>
#include <functional>

#include "controllers/forms/k_text_controller.h"

class QLineEdit;
class QToolButton;

class CustomInputBar : public QWidget {
    Q_OBJECT
public:
    CustomInputBar(const QString &hint, KTextController *controller, std::function<void(const QString &)> onChanged,
                   QWidget *parent = nullptr);
    QLineEdit *input() const { return m_input; }
    QToolButton *searchTile() const { return m_tile; }

private:
    QLineEdit *m_input = nullptr;
    QToolButton *m_tile = nullptr;
};
