#pragma once
// A plain outlined field with a label, hint and error text (the marketplace product form).
#include <QWidget>
#include <functional>

#include "controllers/forms/k_text_controller.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

struct CustomTextFieldOptions {
    KTextController *controller = nullptr;
    QString label{};
    QString hint{};
    std::function<void(const QString &)> onChanged{};
    QString errorText{};
    QWidget *suffixIcon = nullptr; // an icon button, taken over by the field
    int maxLines = 1;
};

class CustomTextField : public QWidget {
    Q_OBJECT
public:
    explicit CustomTextField(CustomTextFieldOptions options, QWidget *parent = nullptr);
    QString text() const;
    QWidget *editor() const;
    void setErrorText(const QString &error);

private:
    CustomTextFieldOptions m_o;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_error = nullptr;
    bool m_syncing = false;
};
