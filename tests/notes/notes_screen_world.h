#pragma once
// The note screens' test world: the notes world with the real navigator on a shown host, the
// app's routes, a file picker that answers what the test says and a recorder that records.
#include <QDir>
#include <QFile>

#include "notes_world.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_recorder.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "screen_world.h"
#include "widgets/input/k_text_field.h"

class NotesFilePicker : public IFilePicker {
public:
    QList<PickedFile> next;
    bool fail = false;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        if (fail)
            throw PluginError(QStringLiteral("failed"), QStringLiteral("cannot read"));
        QList<PickedFile> out = next;
        next.clear();
        co_return out;
    }
};

// Records into the given file: stop answers its path with the bytes written at start.
class NotesRecorder : public IRecorder {
public:
    bool available = true;
    QString path;
    bool isAvailable() const override { return available; }
    QCoro::Task<bool> requestPermission() override { co_return true; }
    QCoro::Task<bool> start(QString filePath) override {
        path = filePath;
        QFile f(filePath);
        f.open(QIODevice::WriteOnly);
        f.write("FAKE-M4A-AUDIO");
        co_return true;
    }
    QCoro::Task<QString> stop() override {
        QString p = path;
        co_return p;
    }
    QCoro::Task<bool> play(QString, PlaybackEndHandler) override { co_return true; }
};

class NotesScreenTest : public ScreenWorld<NotesWorld> {
protected:
    void SetUp() override {
        NotesWorld::SetUp();
        picker = std::make_shared<NotesFilePicker>();
        recorder = std::make_shared<NotesRecorder>();
        Plugins::registerPlugin<IFilePicker>(picker);
        Plugins::registerPlugin<IRecorder>(recorder);
        showAppOn(host, 1000, 900);
        KTextField::setDatePicker([this](QDate, QDate initial, QDate) -> QCoro::Task<std::optional<QDate>> {
            pickerInitial = initial;
            std::optional<QDate> d = nextDate;
            co_return d;
        });
    }
    void TearDown() override {
        KTextField::setDatePicker(nullptr);
        ScreenWorld::TearDown();
    }
    // A file written into the test's HOME, picked without its bytes (the page reads it).
    PickedFile file(const QString &name, const QByteArray &bytes) {
        const QString path = QDir(folder(QStringLiteral("picked"))).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        return PickedFile{name, path, bytes.size(), {}};
    }

    std::shared_ptr<NotesFilePicker> picker;
    std::shared_ptr<NotesRecorder> recorder;
    std::optional<QDate> nextDate;
    QDate pickerInitial;
};
