#pragma once
// The filled-in and signed copies of PDF forms, by form name, kept in memory for the run. Screens
// that wait for a copy listen to `changed` instead of polling.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class FormDataStorage : public QObject {
    Q_OBJECT
public:
    static FormDataStorage &instance();
    void store(const QString &name, const QByteArray &bytes);
    std::optional<QByteArray> get(const QString &name) const;
    void clear();

Q_SIGNALS:
    void changed(const QString &name);

private:
    QHash<QString, QByteArray> m_forms;
};

// The filled-in copy stored under exactly this name, or none.
std::optional<QByteArray> getFormData(const QString &name);
