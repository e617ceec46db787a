#pragma once
// The media panels' test world: a shown window with the real navigator for the panels' dialogs,
// the manual clock and a fake microphone.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "backend_test.h"
#include "core/async.h"
#include "core/clock.h"
#include "plugins/i_recorder.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "widgets/style/material_icons.h"

// A microphone: start writes `audio` into the given file (nothing when empty); stop hands the path back.
class FakeRecorder : public IRecorder {
public:
    bool available = true;
    bool permission = true;
    bool startAnswer = true;
    bool throwOnStart = false;
    int startDelayMs = 0; // on the test clock
    int playDelayMs = 0;  // on the test clock
    bool playAnswer = true; // false: the recording does not start playing
    QByteArray audio = "FAKE-AAC-AUDIO";
    QString path;
    QStringList played;
    QStringList playedPaths;
    int starts = 0, stops = 0, playbackStops = 0;

private:
    PlaybackEndHandler m_onEnd;

public:
    bool isAvailable() const override { return available; }
    QCoro::Task<bool> requestPermission() override { co_return available && permission; }
    QCoro::Task<bool> start(QString filePath) override {
        ++starts;
        if (startDelayMs > 0)
            co_await Clock::delay(startDelayMs);
        if (throwOnStart)
            throw PluginError(QStringLiteral("failed"), QStringLiteral("device busy"));
        path = filePath;
        if (startAnswer && !audio.isEmpty()) {
            QFile f(filePath);
            f.open(QIODevice::WriteOnly);
            f.write(audio);
        }
        co_return startAnswer;
    }
    QCoro::Task<QString> stop() override {
        ++stops;
        QString p = path;
        co_return p;
    }
    QCoro::Task<bool> play(QString filePath, PlaybackEndHandler onEnd) override {
        if (playDelayMs > 0)
            co_await Clock::delay(playDelayMs);
        if (!playAnswer)
            co_return false;
        QFile f(filePath);
        f.open(QIODevice::ReadOnly);
        played << QString::fromUtf8(f.readAll());
        playedPaths << filePath;
        endPlayback({});
        m_onEnd = std::move(onEnd);
        co_return true;
    }
    QCoro::Task<> stopPlayback() override {
        ++playbackStops;
        endPlayback({});
        co_return;
    }
    // A recording is playing (started and not ended).
    bool sounding() const { return bool(m_onEnd); }
    // The recording being played reached its end (or, failed, broke off).
    void endPlayback(const PlaybackEnd &how) {
        // From the event loop, as the desktop player tells it.
        if (PlaybackEndHandler h = std::exchange(m_onEnd, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h, how] { h(how); }, Qt::QueuedConnection);
    }
};

class MediaPanelTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        recorder = std::make_shared<FakeRecorder>();
        Plugins::registerPlugin<IRecorder>(recorder);
        showNavigatorOn(window, 900, 800);
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        BackendTest::TearDown();
    }
    // Presses a button of the dialog on top.
    bool answer(const QString &button) {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return false;
        auto *b = Navigator::instance().topWidget()->findChild<QAbstractButton *>(button);
        if (!b)
            return false;
        b->click();
        return true;
    }
    // Opens a page with a `Panel` above a "Save Note" button (the page's next control, where a
    // keyboard let go of by the panel would land) and gives the window the keyboard; false when the
    // panel did not show or the window did not become active.
    template <class Panel>
    bool openAboveSaveNote(QPointer<Panel> &panel, QPointer<QPushButton> &save) {
        fireAndForget(Navigator::instance().push([&] {
            auto *page = new QWidget;
            auto *l = new QVBoxLayout(page);
            panel = new Panel({}, page);
            l->addWidget(panel);
            save = new QPushButton(QStringLiteral("Save Note"), page);
            l->addWidget(save);
            return page;
        }),
                      "page");
        if (!testutil::waitUntil([&] { return panel && panel->isVisible(); }))
            return false;
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    void tick(int seconds) {
        for (int i = 0; i < seconds; ++i)
            Clock::advance(1000);
    }
    bool toasted(const QString &text) {
        return testutil::waitUntil([&] { return toastTexts().contains(text); }, 3000);
    }
    // The panel's light-red box `name` is shown with its error icon before `text`.
    static ::testing::AssertionResult showsErrorBox(const QWidget *panel, const QString &name, const QString &text) {
        const auto *box = panel->findChild<QFrame *>(name);
        if (!box || box->isHidden())
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
        const auto *icon = box->findChild<QLabel *>(name + QStringLiteral("Icon"));
        if (!icon || icon->isHidden() || icon->text() != MaterialIcons::glyph(MaterialIcons::error))
            return ::testing::AssertionFailure() << name.toStdString() << " has no error icon";
        const auto *message = box->findChild<QLabel *>(name + QStringLiteral("Text"));
        if (!message || message->text() != text)
            return ::testing::AssertionFailure() << name.toStdString() << " says \""
                                                 << (message ? message->text() : QString()).toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<FakeRecorder> recorder;
    QWidget window;
};
