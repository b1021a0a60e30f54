// winfloor: the floor of the window's start-up, a trivial Qt Widgets program: one window
// with a button, shown, then the event loop (bench/startup.sh stops it through winprobe).

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    window.show();
    return QApplication::exec();
}
