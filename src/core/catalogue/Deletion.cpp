/*
 * Removes an author or a page from its record file while keeping the indexes held in other files
 * correct. SupprimerAuteur and SupprimerPage do the checks: both files open, the index in range,
 * and no record naming the one to delete. They then hand over to the Supprimer template, which
 * relies on those checks and makes none itself. The refusal texts are built apart from the
 * deletion, from a name and a reference count.
 */
#include "core/catalogue/Deletion.h"

#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"

namespace zib {

namespace {

// The field that refers to another file: a clip's Auteur and an author's Page, both the
// first four bytes of their record.
constexpr std::size_t kAuteurDuSon = 0;
constexpr std::size_t kPageDeLAuteur = 0;

// The catalogue text is converted before it is joined, since the quotation marks and the rest of
// the message are already UTF-8.
std::string Guillemets(const std::string& cp1252) { return "« " + Cp1252ToUtf8(cp1252) + " »"; }

// The steps shared by both deletions: `file` loses record `index`; `refering` is the file
// whose field at `offset` names records of `file`.
template <class File, class Refering>
Status Supprimer(File& file, Refering& refering, std::size_t offset, std::int32_t index) {
    // With 5 records and index 1, record 4 is copied into slot 1, references to 4 become 1, and
    // the count drops to 4. With index 4 nothing moves and no reference changes: the file is only
    // shortened.
    const std::int32_t last = file.Count() - 1;
    if (index < last) {
        if (Status st = file.MoveLastInto(index); !st) return st;
        // Both slots now hold the record moved: the references may name either.
        if (Status st = refering.ReplaceInt32Field(offset, last, index); !st)
            return Status::Fail(st.message() +
                                " La suppression s'est arrêtée en chemin ; rien n'est perdu : " +
                                "l'enregistrement n° " + std::to_string(last + 1) +
                                " figure aussi à la place n° " + std::to_string(index + 1) + ".");
    }
    // Reached only once no reference holds `last` any more. An early return above keeps the file
    // at its full length, so the old index still names a record.
    return file.DropLast();
}

}  // namespace

std::int32_t SonsDeLAuteur(Catalogue& catalogue, std::int32_t index) {
    // A file that is not open would count as 0 below, because the walk visits nothing. The -1
    // keeps "unknown" apart from "no clip".
    if (!catalogue.SonFile || catalogue.SonFile->Count() < 0) return -1;
    return catalogue.SonFile->CountInt32Field(kAuteurDuSon, index);
}

std::int32_t AuthorsOfPage(Catalogue& catalogue, std::int32_t index) {
    if (!catalogue.AuteurFile || catalogue.AuteurFile->Count() < 0) return -1;
    return catalogue.AuteurFile->CountInt32Field(kPageDeLAuteur, index);
}

std::string AuthorDeletionRefusal(const std::string& description, std::int32_t references) {
    // CountOf picks the noun, while the verb and the advice test the count here: 1 gives "le
    // nomme", 3 gives "le nomment".
    return "L'auteur " + Guillemets(description) +
           " ne peut pas être supprimé : " + CountOf(references, "son", "sons") +
           (references > 1 ? " le nomment" : " le nomme") +
           (references > 1 ? ". Rattachez-les à un autre auteur ou supprimez-les d'abord."
                           : ". Rattachez-le à un autre auteur ou supprimez-le d'abord.");
}

std::string PageDeletionRefusal(const std::string& title, std::int32_t references) {
    return "La page " + Guillemets(title) + " ne peut pas être supprimée : " +
           CountOf(references, "auteur y est rattaché", "auteurs y sont rattachés") +
           (references > 1 ? ". Rattachez-les à une autre page ou supprimez-les d'abord."
                           : ". Rattachez-le à une autre page ou supprimez-le d'abord.");
}

Status SupprimerAuteur(Catalogue& catalogue, std::int32_t index) {
    // The pointers to the files are dereferenced just below, so this check has to stay first.
    if (!catalogue.IsOpen()) return Status::Fail("Le catalogue n'est pas ouvert.");
    CAuteurFile& authors = *catalogue.AuteurFile;
    CSonFile& clips = *catalogue.SonFile;
    if (authors.Count() < 0)
        return Status::Fail(authors.OpenError().empty() ? "Le fichier des auteurs n'est pas ouvert."
                                                        : authors.OpenError());
    // Indexes start at 0 but the message counts from 1: index 0 is shown as n° 1.
    if (index < 0 || index >= authors.Count())
        return Status::Fail("L'auteur n° " + std::to_string(index + 1) + " n'existe pas.");
    // Without this check, clips that cannot be read would count as 0 references and the author
    // would be deleted under them.
    if (clips.Count() < 0)
        return Status::Fail("Les sons ne peuvent pas être comptés, l'auteur n'est pas supprimé : " +
                            clips.OpenError());
    // Loads the author so that a refusal can quote its description. The cursor therefore stays on
    // this author even when the deletion is refused.
    authors.GoToRecord(index);
    const std::int32_t references = clips.CountInt32Field(kAuteurDuSon, index);
    if (references > 0)
        return Status::Fail(AuthorDeletionRefusal(authors.Buffer().Description, references));
    // No clip names `index` at this point, so after the references are changed, the clips naming
    // that slot are exactly those of the author moved.
    return Supprimer(authors, clips, kAuteurDuSon, index);
}

Status SupprimerPage(Catalogue& catalogue, std::int32_t index) {
    if (!catalogue.IsOpen()) return Status::Fail("Le catalogue n'est pas ouvert.");
    CPageFile& pages = *catalogue.PageFile;
    CAuteurFile& authors = *catalogue.AuteurFile;
    if (pages.Count() < 0)
        return Status::Fail(pages.OpenError().empty() ? "Le fichier des pages n'est pas ouvert."
                                                      : pages.OpenError());
    if (index < 0 || index >= pages.Count())
        return Status::Fail("La page n° " + std::to_string(index + 1) + " n'existe pas.");
    // As for an author's clips: zero counted in a closed file would pass for a page without
    // authors.
    if (authors.Count() < 0)
        return Status::Fail(
            "Les auteurs ne peuvent pas être comptés, la page n'est pas supprimée : " +
            authors.OpenError());
    pages.GoToRecord(index);
    const std::int32_t references = authors.CountInt32Field(kPageDeLAuteur, index);
    if (references > 0) return Status::Fail(PageDeletionRefusal(pages.Buffer().Titre, references));
    // Here the authors are the file whose references change, through the page index at the start
    // of their records.
    return Supprimer(pages, authors, kPageDeLAuteur, index);
}

}  // namespace zib
