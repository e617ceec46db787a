#include "services/media/form_data_storage.h"

FormDataStorage &FormDataStorage::instance() {
    static FormDataStorage storage;
    return storage;
}

void FormDataStorage::store(const QString &name, const QByteArray &bytes) {
    m_forms.insert(name, bytes);
    Q_EMIT changed(name);
}

std::optional<QByteArray> FormDataStorage::get(const QString &name) const {
    const auto it = m_forms.constFind(name);
    return it == m_forms.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void FormDataStorage::clear() {
    m_forms.clear();
    Q_EMIT changed(QString());
}

std::optional<QByteArray> getFormData(const QString &name) { return FormDataStorage::instance().get(name); }
