#pragma once
// The sign-in providers' marks, drawn in code and scaled to the area given.
#include <QSizeF>
#include <QWidget>

class QPainter;

class GoogleIconPainter {
public:
    // The four-colour G on a 48-unit square stretched to the size.
    static void paint(QPainter &p, const QSizeF &size);
};

class MicrosoftIconPainter {
public:
    // Four squares of 0.45 w with a gap of 0.1 w, sized by the width only.
    static void paint(QPainter &p, const QSizeF &size);
};

// A widget showing one of the marks.
class ProviderMark : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Google, Microsoft };
    explicit ProviderMark(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Kind m_kind;
};
