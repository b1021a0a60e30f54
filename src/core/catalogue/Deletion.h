#pragma once
// Deleting a page or an author. Records refer to them by index (a clip names its author, an
// author its page), so a deletion is refused while any record refers to the one deleted;
// otherwise the last record of the file moves into the freed slot, as a clip's deletion
// does, and every reference to the moved record is changed in the same step.
//
// The steps are ordered so that a stop at any point (a crash, a write that fails) loses
// nothing and leaves no reference to a missing record: the last record is first written
// into the freed slot, then the references to it are changed, and only then is the file
// shortened. Until the end, the moved record stands in both places. A backup of the
// catalogue is taken before the first write (Backups.h), as for every change.
//
// Messages are French (UTF-8); catalogue texts are Windows-1252.

#include <cstdint>
#include <string>

#include "core/catalogue/Catalogue.h"
#include "core/util/Status.h"

namespace zib {

// The clips that name author `index`, or -1 when Sons.db is not open (they cannot be
// counted). The cursor of Sons.db does not move.
std::int32_t SonsDeLAuteur(Catalogue& catalogue, std::int32_t index);
// The authors attached to page `index`, or -1 when Auteurs.db is not open.
std::int32_t AuthorsOfPage(Catalogue& catalogue, std::int32_t index);

// Why the author (or page) cannot be deleted while `references` records refer to it:
// "L'auteur « Nom » ne peut pas être supprimé : 3 sons le nomment. ..."
std::string AuthorDeletionRefusal(const std::string& description, std::int32_t references);
std::string PageDeletionRefusal(const std::string& title, std::int32_t references);

// Deletes author `index` of Auteurs.db. Refused (with the text above) when a clip names
// it, or when Sons.db is not open. Otherwise the last author moves into its slot and its
// clips are changed to name that slot. Afterwards, as after a clip's deletion: when the
// author deleted was not the last, it is the current record, holding the author moved;
// when it was the last, the cursor stands one past the new last author.
Status SupprimerAuteur(Catalogue& catalogue, std::int32_t index);

// Deletes page `index` of Pages.db, the same way: refused while an author is attached to
// it (or Auteurs.db is not open); the authors of the page moved follow it.
Status SupprimerPage(Catalogue& catalogue, std::int32_t index);

}  // namespace zib
