#pragma once
// Administrators correct another user's account (name, surname, gender, cell number, photo), and
// edit a learner's name, surname and photo. Both pages keep what was typed when a save fails.
#include <QByteArray>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"

class KButton;
class KDropDown;
class KTextController;
class QLabel;

class EditUser : public QWidget {
    Q_OBJECT
public:
    explicit EditUser(QWidget *parent = nullptr);
    QCoro::Task<> save();
    QCoro::Task<> changePhoto();
    KTextController *name() const { return m_name; }
    KTextController *surname() const { return m_surname; }
    KTextController *cell() const { return m_cell; }
    KTextController *gender() const { return m_gender; }
    KDropDown *genderDropDown() const { return m_genderDrop; }
    QLabel *photo() const { return m_photo; }
    bool saving() const { return m_saving; }

private:
    QString m_userId;
    KTextController *m_name, *m_surname, *m_cell, *m_gender;
    KDropDown *m_genderDrop = nullptr;
    QLabel *m_photo = nullptr;
    KButton *m_update = nullptr;
    bool m_saving = false;
};

class EditLearner : public QWidget {
    Q_OBJECT
public:
    explicit EditLearner(const LearnersModal *given = nullptr, QWidget *parent = nullptr);
    QCoro::Task<> save();
    QCoro::Task<> changePhoto();
    // Prepares (upright, at most 600 wide, JPEG) and uploads a picked photo.
    QCoro::Task<> processSelectedImage(QByteArray bytes, QString fileName);
    KTextController *name() const { return m_name; }
    KTextController *surname() const { return m_surname; }
    QLabel *photo() const { return m_photo; }
    const QByteArray &processed() const { return m_processed; }

private:
    QCoro::Task<> fromLibrary();
    QCoro::Task<> fromCamera();
    LearnersModal m_learner;
    KTextController *m_name, *m_surname;
    QLabel *m_photo = nullptr;
    QByteArray m_processed;
    bool m_saving = false;
};

class AdminPortalAuth : public QWidget {
    Q_OBJECT
public:
    explicit AdminPortalAuth(QWidget *parent = nullptr);
};
