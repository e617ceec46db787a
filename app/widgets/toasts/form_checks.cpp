#include "widgets/toasts/form_checks.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/toaster.h"

namespace form_checks_detail {
QPointer<QDialog> g_dialog;
}

bool FormChecks::errors(const QLineEdit *field) { return !field || field->text().isEmpty(); }

QString FormChecks::missingLines(const RequiredFields &fields) {
    QString lines;
    for (const auto &[field, label] : fields) {
        if (!errors(field))
            continue;
        const QString name = label.isEmpty() ? label : label.left(1).toUpper() + label.mid(1);
        lines += QStringLiteral("· ") + name + QLatin1Char('\n');
    }
    return lines;
}

bool FormChecks::errorsValidate(const RequiredFields &fields, bool showPopup, QWidget *parent) {
    const QString lines = missingLines(fields);
    if (lines.isEmpty())
        return true;
    if (!showPopup) {
        ToastRequest s;
        s.title = QStringLiteral("Error");
        s.message = lines.trimmed();
        s.argb = 0xE6EF5350; // red 400 at 90 %
        s.position = ToastRequest::Position::Top;
        s.durationMs = 2000;
        s.replaceShown = true;
        Toaster::post(s);
        return false;
    }
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("whoopsDialog"));
    dialog->setWindowTitle(QStringLiteral("Whoops"));
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Whoops"), dialog);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto *text = new QLabel(lines, dialog);
    text->setObjectName(QStringLiteral("whoopsLines"));
    text->setAlignment(Qt::AlignLeft);
    text->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(text);
    layout->addSpacing(20);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setFlat(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    if (auto *screen = QApplication::primaryScreen())
        dialog->setMaximumHeight(screen->availableGeometry().height() / 2);
    form_checks_detail::g_dialog = dialog;
    dialog->open();
    return false;
}

QDialog *FormChecks::openDialog() { return form_checks_detail::g_dialog.data(); }
