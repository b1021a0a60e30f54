#include "gui/Application.h"

#include <QApplication>
#include <QLabel>

namespace zib::gui {

int RunApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Générateur du site des zibulons"));
    label.show();
    return app.exec();
}

}  // namespace zib::gui
