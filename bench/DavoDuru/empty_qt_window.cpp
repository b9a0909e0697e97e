// An empty Qt 6 Widgets window of the main window's size, the yardstick of the start-up
// benchmark: it reports its first paint on the descriptor VELMOR_FIRST_PAINT_FD names.
#include <QApplication>
#include <QWidget>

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
    w.show();
    return app.exec();
}
