// Every page of the route table, opened the way the program opens it (by name, through the
// navigator, its binding run) for a signed-in staff member of a selected school: each control a
// person can press or type into that a screen reader would reach without a name is listed.
#include "backend_test.h"
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <iostream>

#include "bindings/init_controllers.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "widgets/kit_accessibility.h"

namespace page_accessibility_test {
// Routes not opened, with the reason.
struct Skip {
    const char *route;
    const char *why;
};
const Skip kSkipped[] = {
    {"/", "the start-up root: opens the sign-in or the home page at once"},
    {"/SplashScreen", "restores the session and navigates away at once"},
};

bool skipped(const QString &route) {
    for (const Skip &s : kSkipped)
        if (route == QLatin1String(s.route))
            return true;
    return false;
}

// A name made of icon glyphs only is no name: a screen reader cannot say it.
QString spokenName(QWidget *w) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? KitAccessibility::withoutIcons(a->text(QAccessible::Name)) : QString();
}

// The parts of composite controls are named through their control (a spin box's field, a combo
// box's editor, a tab bar's scroll arrows).
bool partOfAControl(const QWidget *w) {
    const QWidget *p = w->parentWidget();
    return w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QAbstractSpinBox *>(p) ||
           qobject_cast<const QComboBox *>(p) || (p && p->inherits("QTabBar"));
}

bool isControl(const QWidget *w) {
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || KitAccessibility::isPressable(w);
}

QString describe(const QWidget *w) {
    auto one = [](const QWidget *x) {
        const QString cls = QString::fromLatin1(x->metaObject()->className());
        return x->objectName().isEmpty() ? cls : x->objectName() + QLatin1Char('/') + cls;
    };
    QStringList chain;
    for (const QWidget *p = w->parentWidget(); p && chain.size() < 4; p = p->parentWidget())
        chain << one(p);
    return one(w) + QStringLiteral(" (") + chain.join(QStringLiteral(" < ")) + QLatin1Char(')');
}

QStringList unnamedControls(QWidget *page) {
    QStringList out;
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || !w->isEnabled() || !isControl(w) || partOfAControl(w) || KitAccessibility::isDecorative(w))
            continue;
        if (spokenName(w).trimmed().isEmpty())
            out << describe(w);
    }
    return out;
}

// The arguments a route's own page needs (a map holding the keys its fallback asks for).
RouteArgs argsFor(const RouteEntry &e) {
    using Need = RouteFallback::Need;
    if (e.fallback.need != Need::Arguments && e.fallback.need != Need::ArgKeys)
        return {};
    Json args = Json::object();
    for (const QString &k : e.fallback.keys)
        args[k.toStdString()] = 1;
    return RouteArgs(args);
}

class PageAccessibilityTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        KitAccessibility::ensureInstalled(); // as the application entry does before it builds anything
        // Unscripted actions succeed with nothing, so pages show their empty state.
        backend.setDefaultReply(StandInReply::json(Json{{"success", true}, {"desc", ""}, {"data", Json::array()}}));
        // The school's books are set up and the class has a subject, so those pages stay.
        backend.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", true}});
        backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Name", "Mathematics"}}})}});
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", kToken);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        initControllers();
        auto &users = Di::find<UserController>();
        users.sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Surname", "Mokoena"}}));
        users.isLoggedIn.set(true);
        TeachersModel t;
        t.id = QStringLiteral("2001");
        t.sid = QStringLiteral("77");
        t.isNewsEditor = 1;
        users.teacherRecord.set(t);
        ChannelsModel school;
        school.ChannelID = QStringLiteral("77");
        school.SchoolName = QStringLiteral("Sample School");
        school.roleId = QStringLiteral("1");
        school.roleDesc = QStringLiteral("Administrator");
        school.linkToUser = QStringLiteral("2001");
        Di::find<ChannelController>().selectedChannel.set(school);
        ClassesModel cls;
        cls.id = QStringLiteral("401");
        Di::find<ClassController>().selectedClass.set(cls);

        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(1100, 800);
        Navigator::instance().setHost(&host);
        installAppRoutes();
        AuthMiddleware::redirect(QString()); // the start-up redirect has happened
        host.show();
    }
    QWidget host;
};
} // namespace page_accessibility_test

using namespace page_accessibility_test;

TEST_F(PageAccessibilityTest, EveryControlOfEveryPageHasAName) {
    Navigator &nav = Navigator::instance();
    const QString base = QStringLiteral("/auditBase");
    // A page below each one, so that pages show their back buttons.
    fireAndForget(nav.push([] {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("auditBase"));
        return w;
    }), "base");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == base; }));

    // Named routes first, then the pages other pages open by builder key.
    QSet<QString> names, tableKeys, audited;
    QStringList offenders, notAudited;
    const auto audit = [&](const QString &label, std::function<void()> open) {
        open();
        testutil::waitUntil([&] { return nav.currentRoute() != base; }, 500);
        const RouteCtx *ctx = nav.currentCtx();
        const QString key = ctx && ctx->entry ? ctx->builderKey : label; // pushed pages have no entry
        QPointer<QWidget> page = nav.currentPage();
        if (!audited.contains(key)) { // a fallback to a page seen already is not seen twice
            testutil::waitUntil([] { return false; }, 30); // replies come back, the page settles
            if (!page || page != nav.currentPage())
                notAudited << label + QStringLiteral(" (left for ") + nav.currentRoute() + QLatin1Char(')');
            else if (page->objectName() == QLatin1String("notAvailablePage"))
                notAudited << label + QStringLiteral(" (its builder failed)");
            else {
                audited.insert(key);
                for (const QString &o : unnamedControls(page))
                    offenders << label + QStringLiteral(": ") + o;
            }
        }
        nav.backUntil(base);
        QCoreApplication::processEvents();
    };
    QElapsedTimer clock;
    clock.start();
    for (const RouteEntry &e : appPages().entries()) {
        tableKeys.insert(e.builderKey);
        tableKeys.insert(e.fallback.builderKey);
        if (names.contains(e.name) || !PageRegistry::has(e.builderKey) || skipped(e.name))
            continue;
        names.insert(e.name);
        QString path = e.name;
        path.replace(QRegularExpression(QStringLiteral(":[A-Za-z]+")), QStringLiteral("1"));
        audit(e.name, [&] { fireAndForget(nav.toNamed(path, argsFor(e), false), "open"); });
    }
    for (const auto &[key, builder] : PageRegistry::snapshotForTests()) {
        if (tableKeys.contains(key) || skipped(key))
            continue;
        audit(key, [&, key = key] {
            fireAndForget(nav.push([key] {
                RouteCtx ctx;
                ctx.name = key;
                ctx.builderKey = key;
                ctx.arguments = Json{{"learnerId", "1"}};
                return PageRegistry::build(key, ctx);
            }), "open");
        });
    }
    std::cout << "Pages audited: " << audited.size() << " in " << clock.elapsed() << " ms; skipped: " << std::size(kSkipped)
              << "\n";
    EXPECT_GT(audited.size(), 100);
    EXPECT_EQ(notAudited.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
}
