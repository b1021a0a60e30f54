/*
 * Turns the result of a generation into a plain report, then shows that report as text, as a bar
 * and as a modal window. ReportOf does the only reading of the generation's result; everything
 * after it works from the GenerationReport alone. The window and the recorded text share
 * PublishedText and RemovedText, so both give the same sentences. The bar and the percentage share
 * BudgetShare, so they agree as well.
 */
#include "gui/GenerationReportDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/generation/GenerationRun.h"
#include "core/text/FrenchNumbers.h"

namespace zib::gui {

namespace {

// Used as the window's title and first line, and also compared with the start of the generation's
// own message in ReportOf, so the two wordings must stay identical.
const QString kFinished = QStringLiteral("Génération terminée");

// The French locale gives a decimal comma: 5 242 880 bytes are shown as "5,00".
QString Mo(qint64 bytes) {
    return QLocale(QLocale::French).toString(static_cast<double>(bytes) / 1048576.0, 'f', 2);
}

}  // namespace

GenerationReport ReportOf(const GenerationResult& result, std::int64_t budget) {
    GenerationReport report;
    report.allWritten = result.AllWritten();
    report.clipsPublished = result.clipsPublished;
    report.bytesPublished = result.bytesPublished;
    report.budget = budget;
    report.clipsRemoved = result.clipsUnpublished;
    for (const MissingLink& m : result.missingFiles)
        report.missingFiles << QString::fromStdString(m.target + " (cité par " + m.page + ")");
    // The generation's own message without the missing files, which the report lists apart.
    GenerationResult rest = result;
    rest.missingFiles.clear();
    QString details = QString::fromStdString(rest.Message());
    // The window already has this title, so it is taken off the details. A message that is only
    // the title leaves no details; a title followed by a line break loses those 20 characters; any
    // other message is kept whole.
    if (details == kFinished)
        details.clear();
    else if (details.startsWith(kFinished + QLatin1Char('\n')))
        details.remove(0, kFinished.size() + 1);
    report.details = details;
    return report;
}

double BudgetShare(const GenerationReport& report) {
    // Without a positive budget there is nothing to divide by: the bar is full as soon as one byte
    // is published, and empty otherwise.
    if (report.budget <= 0) return report.bytesPublished > 0 ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(report.bytesPublished) / report.budget, 0.0, 1.0);
}

QString PublishedText(const GenerationReport& report) {
    // The percentage is cut, not rounded, so 99.9 % reads 99 and 100 appears only when the budget
    // is reached. Beyond the budget it stays at 100: 150 Mo on 100 Mo still reads "100 %", and the
    // overrun shows in the two sizes.
    const int percent = static_cast<int>(BudgetShare(report) * 100.0);
    // The first call fills %1 to %3 together and leaves %4 for the second; the last percent sign
    // has no digit after it and stays as text.
    return QStringLiteral("%1, %2 Mo sur %3 Mo (%4 %)")
        .arg(QString::fromStdString(CountOf(report.clipsPublished, "son publié", "sons publiés")),
             Mo(report.bytesPublished), Mo(report.budget))
        .arg(percent);
}

QString RemovedText(const GenerationReport& report) {
    if (report.clipsRemoved <= 0)
        return QStringLiteral("Le prochain envoi ne retire aucun son du serveur.");
    if (report.clipsRemoved == 1)
        return QStringLiteral("1 son n'est plus publié : le prochain envoi le retire du serveur.");
    return QStringLiteral(
               "%1 sons ne sont plus publiés : le prochain envoi les retire du "
               "serveur.")
        .arg(QString::fromStdString(GroupDigits(report.clipsRemoved)));
}

QString GenerationReportText(const GenerationReport& report) {
    QString text = kFinished + QLatin1Char('\n') + PublishedText(report) + QLatin1Char('\n') +
                   RemovedText(report);
    // Details and missing files add their lines only when there are some, so a run without remarks
    // gives three lines.
    if (!report.details.isEmpty()) text += QLatin1Char('\n') + report.details;
    if (!report.missingFiles.isEmpty())
        text += QStringLiteral("\nFichiers cités par les pages qui manquent au site :\n") +
                report.missingFiles.join(QLatin1Char('\n'));
    return text;
}

QImage BudgetBar(const GenerationReport& report, QSize size, const QPalette& palette) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    // One pixel on each side is kept for the frame. With a width of 400, 398 remain to fill, and a
    // quarter of the budget gives 99.5, rounded to 100 pixels.
    const int inner = size.width() - 2;
    const int filled = static_cast<int>(BudgetShare(report) * inner + 0.5);
    if (filled > 0)
        painter.fillRect(QRect(1, 1, filled, size.height() - 2),
                         palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::Mid));
    // The frame is drawn after the filling. A one-pixel outline covers one pixel more than its
    // rectangle's width and height, hence the minus one to keep the right and bottom edges inside
    // the image.
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return image;
}

GenerationReportDialog::GenerationReportDialog(const GenerationReport& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormRapport"));
    setWindowTitle(kFinished);
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(kFinished, this);
    title->setObjectName(QStringLiteral("labelTitre"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto* titleLine = new QHBoxLayout;
    if (!report.allWritten) {
        // Something was not written or was left out: the warning sign before the title.
        auto* sign = new QLabel(this);
        sign->setObjectName(QStringLiteral("labelAttention"));
        const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
        sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
        titleLine->addWidget(sign);
    }
    titleLine->addWidget(title, 1);
    layout->addLayout(titleLine);

    auto* barre = new QLabel(this);
    barre->setObjectName(QStringLiteral("labelBarre"));
    barre->setPixmap(QPixmap::fromImage(BudgetBar(report, kBarSize, palette())));
    barre->setToolTip(QStringLiteral("Place des sons publiés dans l'espace disque du site"));
    // The bar is only a picture; a screen reader gets the same sentence as the label below it.
    barre->setAccessibleName(PublishedText(report));
    layout->addWidget(barre);

    auto* published = new QLabel(PublishedText(report), this);
    published->setObjectName(QStringLiteral("labelPublies"));
    layout->addWidget(published);

    auto* removed = new QLabel(RemovedText(report), this);
    removed->setObjectName(QStringLiteral("labelRetires"));
    removed->setWordWrap(true);
    layout->addWidget(removed);

    if (!report.details.isEmpty()) {
        // The same details are called remarks when everything was written, and problems otherwise.
        auto* label = new QLabel(
            report.allWritten ? QStringLiteral("Remarques :") : QStringLiteral("Problèmes :"),
            this);
        layout->addWidget(label);
        auto* details = new QPlainTextEdit(report.details, this);
        details->setObjectName(QStringLiteral("texteDetails"));
        details->setReadOnly(true);
        details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The window takes its size from its contents, so long details scroll here instead of
        // stretching it; the list of missing files is limited in the same way.
        details->setMaximumHeight(120);
        label->setBuddy(details);
        layout->addWidget(details);
    }

    if (!report.missingFiles.isEmpty()) {
        auto* label =
            new QLabel(QStringLiteral("Fichiers cités par les pages qui manquent au site (%1) :")
                           .arg(report.missingFiles.size()),
                       this);
        layout->addWidget(label);
        auto* missing = new QListWidget(this);
        missing->setObjectName(QStringLiteral("listeManquants"));
        missing->addItems(report.missingFiles);
        missing->setMaximumHeight(140);
        label->setBuddy(missing);
        layout->addWidget(missing);
    } else {
        // The absence of missing files is stated, so that it is not taken for a check that did not
        // run.
        auto* label =
            new QLabel(QStringLiteral("Aucun fichier cité par les pages ne manque."), this);
        label->setObjectName(QStringLiteral("labelManquants"));
        layout->addWidget(label);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bOK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The window follows the size its layout asks for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Otherwise the focus could start in the details or the list, which come before the button.
    ok->setFocus();
}

}  // namespace zib::gui
