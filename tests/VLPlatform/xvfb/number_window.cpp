// A program with accessibility on that shows a number under a known point and, when asked,
// highlights another: the far side of the real capture test. It writes the screen point of
// a digit of its number to the file VELMOR_POINT_FILE names once its window is shown, and
// puts "+86 138 0013 8000" into the PRIMARY selection once the file VELMOR_SELECT_FILE
// names exists.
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

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("number-window");
    auto* layout = new QVBoxLayout(&window);
    auto* number = new QLineEdit(QString::fromUtf8("客户电话：13800138000 请回电"));
    number->setReadOnly(true);
    number->setAccessibleName("customer");
    auto* other = new QLineEdit(QString::fromUtf8("国际：+86 138 0013 8000"));
    layout->addWidget(number);
    layout->addWidget(other);
    // VELMOR_WINDOW_AT ("x,y") places it elsewhere than the top left.
    int left = 120, top = 120;
    if (const char* at = std::getenv("VELMOR_WINDOW_AT"))
        std::sscanf(at, "%d,%d", &left, &top);
    window.setGeometry(left, top, 520, 120);
    window.show();

    const char* pointFile = std::getenv("VELMOR_POINT_FILE");
    const char* selectFile = std::getenv("VELMOR_SELECT_FILE");
    QTimer::singleShot(800, [&] {
        // The middle of the character at index 9, a digit of the number.
        number->setCursorPosition(9);
        const QRect at = number->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint global = number->mapToGlobal(QPoint(at.center().x() + 3, at.center().y()));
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
