#include "window_frame.h"

#ifdef QUORVALE_HAVE_XCB
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

// Qt 6.4 has no call for the frame's colour scheme. On X11 the window managers that draw dark frames
// read the _GTK_THEME_VARIANT property of the window ("dark"/"light"); on Wayland the compositor or
// Qt's own decorations decide, and there is nothing to set.
void WindowFrame::applyColorScheme(ColorScheme scheme) {
    m_scheme = scheme;
#ifdef QUORVALE_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!m_window || !x11 || !x11->connection() || !m_window->testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t *c = x11->connection();
    const auto window = xcb_window_t(m_window->winId());
    auto atom = [c](const char *name) {
        auto cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    if (variant == XCB_ATOM_NONE)
        return;
    if (m_scheme == ColorScheme::NoPreference) {
        xcb_delete_property(c, window, variant);
    } else {
        const QByteArray value = m_scheme == ColorScheme::Dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, variant, atom("UTF8_STRING"), 8,
                            uint32_t(value.size()), value.constData());
    }
    xcb_flush(c);
#endif
}
