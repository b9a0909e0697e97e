// An empty Qt 6 Widgets window of the main window's size, the yardstick of the start-up
// benchmark: it reports its first paint on the descriptor VELMOR_FIRST_PAINT_FD names. With
// --form it holds what the login panel shows in plain Qt widgets (Chinese labels, two text
// fields, two check boxes and a button), to tell the cost of text in Qt from the program's own.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstring>

#include <cstdlib>
#include <unistd.h>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        if (m_reported)
            return;
        m_reported = true;
        const char* fd = std::getenv("VELMOR_FIRST_PAINT_FD");
        if (fd && std::atoi(fd) > 2) {
            const char line[] = "painted\n";
            ssize_t n = ::write(std::atoi(fd), line, sizeof line - 1);
            (void)n;
            ::close(std::atoi(fd));
        }
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window w;
    w.setWindowTitle("Velmor");
    w.resize(260, 590);
    if (argc > 1 && std::strcmp(argv[1], "--form") == 0) {
        auto* grid = new QGridLayout(&w);
        grid->addWidget(new QLabel(QStringLiteral("帐 号:")), 0, 0);
        grid->addWidget(new QLineEdit, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("注册帐号")), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("密 码:")), 1, 0);
        auto* password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        grid->addWidget(password, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("找回密码")), 1, 2);
        grid->addWidget(new QCheckBox(QStringLiteral("记住密码")), 2, 0);
        grid->addWidget(new QCheckBox(QStringLiteral("自动登录")), 2, 1);
        grid->addWidget(new QPushButton(QStringLiteral("登 录")), 2, 2);
    }
    w.show();
    return app.exec();
}
