#pragma once
// The fee administration area's test world: a signed-in session at school 77, a window hosting
// the navigator (sheets and dialogs are its entries), and helpers to read what a page sent.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QWidget>
#include <initializer_list>
#include <memory>

#include "answers_util.h"
#include "backend_test.h"
#include "core/async.h"
#include "sent_fields.h"
#include "ui/navigator.h"
#include "widgets/kit_modal.h"

class FeeAdminTest : public BackendTest {
protected:
    using Fields = testutil::Fields;
    QWidget window;

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        showNavigatorOn(window, 1100, 800);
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
    Fields ownFields(const QString &action) const { return testutil::ownFields(backend.last(action)); }
    QStringList keysSent(const QString &action) const {
        QStringList keys;
        for (const auto &f : ownFields(action))
            keys << f.first;
        return keys;
    }

    template <class Page>
    std::unique_ptr<Page> open() {
        auto page = std::make_unique<Page>();
        page->resize(1000, 800);
        page->show();
        testutil::drainEvents(); // the first load starts after the first frame
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    // What comes after a page has gone (Back) while its write is out, before the answer.
    enum Then { Stays, SignedOut, OtherSchool };
    // Lets the answer come after `then`: `told` is said once, or (null) none of the page's words.
    // `held`: the action whose answer the backend holds until the session or school has changed.
    void expectToldAfterLeaving(Then then, const char *told, std::initializer_list<const char *> pageWords, const char *held = nullptr) {
        if (then == SignedOut)
            signIn(QString());
        if (then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (held)
            backend.release(QString::fromLatin1(held));
        EXPECT_TRUE(testutil::waitForAnswers());
        const QString said = toastTexts().join(" | ");
        if (told) {
            EXPECT_EQ(toastTexts().filter(QString::fromLatin1(told)).size(), 1) << said.toStdString();
            return;
        }
        for (const char *words : pageWords)
            EXPECT_FALSE(said.contains(words)) << said.toStdString();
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
};
