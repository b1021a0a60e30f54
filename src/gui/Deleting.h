#pragma once
// Deleting a page or an author from a window: the refusal when records refer to it (saying
// how many), otherwise the question ("Non" by default), then the deletion (Deletion.h). The
// pages and authors dialogs and the checking window share them.

#include <cstdint>

#include "core/catalogue/Catalogue.h"

class QWidget;

namespace zib::gui {

// True when the author (or page) of that index was deleted; every refusal, answer "Non"
// and failure leaves the catalogue as it was (a failure half-way says what it left).
bool AskAndDeleteAuthor(QWidget* parent, Catalogue& catalogue, std::int32_t index);
bool AskAndDeletePage(QWidget* parent, Catalogue& catalogue, std::int32_t index);

}  // namespace zib::gui
