#pragma once
// Browser: shows a web page to the user (in the program where possible, else in the desktop's browser).
// Only http and https addresses are opened.
#include <QUrl>
#include <qcoro/qcorotask.h>

class IBrowser {
public:
    static constexpr const char *kPluginName = "Browser";
    virtual ~IBrowser() = default;
    virtual bool canEmbed() const = 0;
    // False when the address is refused or could not be opened.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};
