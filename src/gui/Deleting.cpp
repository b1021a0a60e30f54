/*
 * Asks the user before an author or a page leaves the catalogue, and says why when it cannot. Both
 * functions take the same steps: check the index, copy the record for its texts, count the records
 * that refer to it, refuse or ask, then delete. The result is true only after a deletion that
 * succeeded. An index out of range or a file that is not open gives false without a box.
 */
#include "gui/Deleting.h"

#include <QString>

#include "core/catalogue/Deletion.h"
#include "core/text/Cp1252.h"
#include "gui/Fields.h"
#include "gui/MessageBoxes.h"

namespace zib::gui {

namespace {}  // namespace

bool AskAndDeleteAuthor(QWidget* parent, Catalogue& catalogue, std::int32_t index) {
    CAuteurFile* file = catalogue.AuteurFile.get();
    if (!file || index < 0 || index >= file->Count()) return false;
    // This moves the file's current record, and it is not put back afterwards; rec is a copy, so
    // the texts shown do not depend on later moves.
    file->GoToRecord(index);
    const TAuteurRec rec = file->Buffer();
    const std::int32_t clips = SonsDeLAuteur(catalogue, index);
    // Zero is the only count that lets the deletion go on: a positive one is quoted in the
    // refusal, a negative one means the sounds could not be read.
    if (clips != 0) {
        Boxes().information(parent, clips > 0
                                        ? FromUtf8(AuthorDeletionRefusal(rec.Description, clips))
                                        : QStringLiteral("Les sons du catalogue ne peuvent "
                                                         "pas être lus : l'auteur n'est pas "
                                                         "supprimé."));
        return false;
    }
    const QString question = QStringLiteral(
                                 "Supprimer l'auteur « %1 » ?\nAucun son ne le nomme ; l'auteur "
                                 "est retiré du catalogue.")
                                 .arg(FromCp1252(rec.Description));
    if (!Boxes().question(parent, QStringLiteral("Supprimer l'auteur"), question)) return false;
    if (Status st = SupprimerAuteur(catalogue, index); !st) {
        Boxes().error(parent, FromUtf8(st.message()));
        return false;
    }
    return true;
}

bool AskAndDeletePage(QWidget* parent, Catalogue& catalogue, std::int32_t index) {
    CPageFile* file = catalogue.PageFile.get();
    if (!file || index < 0 || index >= file->Count()) return false;
    file->GoToRecord(index);
    const TPageRec rec = file->Buffer();
    const std::int32_t authors = AuthorsOfPage(catalogue, index);
    // An unreadable authors file (negative count) refuses as well, since nothing then proves that
    // the page is unused.
    if (authors != 0) {
        Boxes().information(parent, authors > 0 ? FromUtf8(PageDeletionRefusal(rec.Titre, authors))
                                                : QStringLiteral("Les auteurs du catalogue ne "
                                                                 "peuvent pas être lus : la page "
                                                                 "n'est pas supprimée."));
        return false;
    }
    const QString question =
        QStringLiteral(
            "Supprimer la page « %1 » (%2) ?\nAucun auteur n'y est rattaché ; la page est retirée "
            "du catalogue.")
            .arg(FromCp1252(rec.Titre), FromCp1252(rec.Emplacement));
    if (!Boxes().question(parent, QStringLiteral("Supprimer la page"), question)) return false;
    if (Status st = SupprimerPage(catalogue, index); !st) {
        Boxes().error(parent, FromUtf8(st.message()));
        return false;
    }
    return true;
}

}  // namespace zib::gui
