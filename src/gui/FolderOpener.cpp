#include "gui/FolderOpener.h"

#include <QPointer>
#include <QProcess>
#include <QWidget>

#include "gui/MessageBoxes.h"

namespace zib::gui {

namespace {

QString& OpenerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

}  // namespace

void SetFolderOpener(const QString& program) {
    OpenerProgram() = program.isEmpty() ? QStringLiteral("xdg-open") : program;
}

QString FolderNotOpenedText(const QString& folder) {
    return QStringLiteral(
               "Le dossier n'a pas pu être ouvert : aucun gestionnaire de fichiers n'a "
               "répondu.\nLe dossier est :\n%1")
        .arg(folder);
}

void OpenFolder(QWidget* parent, const QString& folder) {
    // The process object lives on its own, not as the window's child: a file manager that
    // xdg-open runs in the foreground must not be killed when the window closes. It is
    // deleted when the opener ends; the box is shown only while the window is still there.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QPointer<QWidget> window(parent);
    auto fail = [process, window, folder] {
        process->disconnect();
        process->deleteLater();
        if (window) Boxes().error(window, FolderNotOpenedText(folder));
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [fail](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) fail();  // no "finished" follows
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) {
                             fail();
                             return;
                         }
                         process->deleteLater();
                     });
    process->start(OpenerProgram(), {folder});
}

}  // namespace zib::gui
