#pragma once
// The window after a completed generation: "Génération terminée", the published clips and
// their size against the disk budget as a bar, the clips the next upload removes, the files
// the pages name that the site lacks, and what could not be written or was left out.

#include <QDialog>
#include <QImage>
#include <cstdint>

#include "gui/MessageBoxes.h"

namespace zib {
struct GenerationResult;
}

namespace zib::gui {

// The report of a completed run, against the site's disk budget (bytes).
GenerationReport ReportOf(const GenerationResult& result, std::int64_t budget);

// "N sons publiés, X Mo sur Y Mo (P %)" (1 Mo = 1 048 576 octets).
QString PublishedText(const GenerationReport& report);
// What the next upload removes from the server.
QString RemovedText(const GenerationReport& report);
// The whole report as text, one fact a line (for the recorded boxes and the plain boxes).
QString GenerationReportText(const GenerationReport& report);
// The share of the budget that the published clips take, between 0 and 1.
double BudgetShare(const GenerationReport& report);
// The bar: a frame filled from the left by the budget's share (highlight colour), the rest
// in the base colour.
QImage BudgetBar(const GenerationReport& report, QSize size, const QPalette& palette);

class GenerationReportDialog : public QDialog {
    Q_OBJECT

public:
    explicit GenerationReportDialog(const GenerationReport& report, QWidget* parent = nullptr);

    static constexpr QSize kBarSize{400, 22};
};

}  // namespace zib::gui
