#pragma once
// The fee administration area's test world: a signed-in session at school 77, a window hosting
// the navigator (sheets and dialogs are its entries), and helpers to read what a page sent.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "backend_test.h"
#include "core/async.h"
#include "ui/navigator.h"
#include "widgets/kit_modal.h"

class FeeAdminTest : public BackendTest {
protected:
    using Fields = QList<QPair<QString, QString>>;
    QWidget window;

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Navigator::setAnimationsEnabled(false);
        window.resize(1100, 800);
        Navigator::instance().setHost(&window);
        Navigator::instance().push([] { return new QLabel("page"); });
        window.show();
    }
    void TearDown() override {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        BackendTest::TearDown();
    }

    static Json ok(Json data, const char *desc = nullptr) {
        Json r{{"success", true}, {"code", 200}};
        if (desc)
            r["desc"] = desc;
        r["data"] = std::move(data);
        return r;
    }
    static Json refusal(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}}; }

    // The fields the page and its service put in, before the gateway's own ("path" first of those).
    Fields ownFields(const QString &action) const {
        Fields out;
        const auto r = backend.last(action);
        if (!r)
            return out;
        for (const auto &f : r->fields) {
            if (f.first == QLatin1String("path"))
                break;
            out << f;
        }
        return out;
    }
    QStringList keysSent(const QString &action) const {
        QStringList keys;
        for (const auto &f : ownFields(action))
            keys << f.first;
        return keys;
    }
    QString sent(const QString &action, const QString &field) const {
        const auto r = backend.last(action);
        return r ? r->field(field) : QStringLiteral("<no request>");
    }

    template <class Page>
    std::unique_ptr<Page> open() {
        auto page = std::make_unique<Page>();
        page->resize(1000, 800);
        page->show();
        QTest::qWait(5); // the first load starts after the first frame
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    // Presses a button of the newest open dialog or sheet.
    bool press(const char *objectName) {
        if (!testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); })) {
            ADD_FAILURE() << "nothing open; console: " << capture->lines().join("\n").toStdString();
            return false;
        }
        QWidget *top = KitModal::openContents().last();
        auto *b = top->findChild<QPushButton *>(QString::fromLatin1(objectName));
        if (!b) {
            ADD_FAILURE() << "no " << objectName << " in " << top->metaObject()->className() << " "
                          << top->objectName().toStdString() << " of " << KitModal::openContents().size();
            return false;
        }
        b->click();
        return true;
    }
    QString lastToast() const {
        const QStringList all = toastTexts();
        return all.isEmpty() ? QString() : all.last();
    }
};
