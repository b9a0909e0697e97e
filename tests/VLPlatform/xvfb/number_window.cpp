// A program with accessibility on that shows a number under a known point and, when asked,
// highlights another: the far side of the real capture test. It writes the screen point of
// a digit of its number to the file VELMOR_POINT_FILE names once its window is shown, and
// puts "+86 138 0013 8000" into the PRIMARY selection once the file VELMOR_SELECT_FILE
// names exists. Two more fields speak for themselves through an accessible of this file: a
// password field that shows its number in clear to readers, as a careless program might,
// and a long line with a number in its middle; the points of their digits go to the file
// VELMOR_MORE_POINTS_FILE names ("password x y", "long x y"), and every range a reader
// asks of them is noted in the file VELMOR_TEXT_READS_FILE names, while it exists.
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Fields whose property "velmorSpy" is "password" or "long".
class SpyEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SpyEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    QString Kind() const { return Edit()->property("velmorSpy").toString(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.passwordEdit = Kind() == "password";
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(t);
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        const char* reads = std::getenv("VELMOR_TEXT_READS_FILE");
        if (reads && QFile::exists(reads))
            std::ofstream(reads, std::ios::app) << Kind().toStdString() << " " << start << " " << end << "\n";
        return Edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return int(Edit()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
};

// The screen point of the middle of character `index` of a shown field.
QPoint CharacterPoint(QLineEdit* edit, int index)
{
    edit->setCursorPosition(index);
    const QRect at = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return edit->mapToGlobal(QPoint(at.center().x() + 3, at.center().y()));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // After the application's own: the factory installed last is asked first.
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
        auto* edit = qobject_cast<QLineEdit*>(object);
        return edit && edit->property("velmorSpy").isValid() ? new SpyEditAccessible(edit) : nullptr;
    });
    QWidget window;
    window.setWindowTitle("number-window");
    auto* layout = new QVBoxLayout(&window);
    auto* number = new QLineEdit(QString::fromUtf8("客户电话：13800138000 请回电"));
    number->setReadOnly(true);
    number->setAccessibleName("customer");
    auto* other = new QLineEdit(QString::fromUtf8("国际：+86 138 0013 8000"));
    auto* password = new QLineEdit(QString::fromUtf8("13900139000"));
    password->setProperty("velmorSpy", "password");
    auto* longLine = new QLineEdit(QString(3000, QChar('a')) + "13700137000" + QString(3000, QChar('a')));
    longLine->setProperty("velmorSpy", "long");
    // Scrolled to its number by the time its point is taken.
    longLine->setCursorPosition(3005);
    layout->addWidget(number);
    layout->addWidget(other);
    layout->addWidget(password);
    layout->addWidget(longLine);
    // VELMOR_WINDOW_AT ("x,y") places it elsewhere than the top left.
    int left = 120, top = 120;
    if (const char* at = std::getenv("VELMOR_WINDOW_AT"))
        std::sscanf(at, "%d,%d", &left, &top);
    window.setGeometry(left, top, 520, 180);
    window.show();

    const char* pointFile = std::getenv("VELMOR_POINT_FILE");
    const char* selectFile = std::getenv("VELMOR_SELECT_FILE");
    QTimer::singleShot(800, [&] {
        // The middle of the character at index 9, a digit of the number.
        number->setCursorPosition(9);
        const QRect at = number->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint global = number->mapToGlobal(QPoint(at.center().x() + 3, at.center().y()));
        if (const char* more = std::getenv("VELMOR_MORE_POINTS_FILE")) {
            const QPoint p = CharacterPoint(password, 5), l = CharacterPoint(longLine, 3005);
            std::ofstream(more) << "password " << p.x() << " " << p.y() << "\nlong " << l.x() << " " << l.y() << "\n";
        }
        if (pointFile) {
            std::ofstream out(pointFile);
            out << global.x() << " " << global.y() << "\n";
        }
    });
    bool selected = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!selected && selectFile && QFile::exists(selectFile)) {
            selected = true;
            other->setSelection(3, 17);
            QGuiApplication::clipboard()->setText(other->selectedText(), QClipboard::Selection);
        }
    });
    poll.start(100);
    return app.exec();
}
