#pragma once
// A compact drop-down with a grey caption above it. It keeps no choice of its own: the caller
// passes the picked value back with setValue.
#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;

class KCaptionDropDown : public QWidget {
    Q_OBJECT
public:
    KCaptionDropDown(const QString &label, const QStringList &items, const QString &value,
                     std::function<void(const QString &)> onChanged, QMargins margin = {}, int height = 60,
                     QWidget *parent = nullptr);
    QString value() const { return m_value; }
    void setValue(const QString &value);
    QComboBox *combo() const { return m_combo; }

private:
    QString m_value;
    std::function<void(const QString &)> m_onChanged;
    QComboBox *m_combo = nullptr;
};
