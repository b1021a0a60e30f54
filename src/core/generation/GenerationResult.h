#pragma once
// What a generation run gives back: how it ended, the files that could not be written, what
// of the catalogue was left out, what the disk selection keeps, the links the site lacks.

#include <cstdint>
#include <string>
#include <vector>

#include "core/generation/LinkCheck.h"

namespace zib {

// A generated file that could not be written.
struct GenerationFailure {
    std::string path;    // UTF-8
    std::string reason;  // UTF-8, French
    bool operator==(const GenerationFailure&) const = default;
};

struct GenerationResult {
    enum class Outcome {
        Completed,             // the run went through; see `failures`
        BadDate,               // the publication date could not be read: nothing was done
        TooManyAuthors,        // more authors than the per-author tables hold: nothing written
        CatalogueUnavailable,  // a catalogue file is not open, or an interrupted restore of
                               // it could not be finished: nothing written
        FolderBusy,            // another generation is writing the HTML folder: nothing written
    };
    Outcome outcome = Outcome::Completed;
    // The publication date field's text after the run: today's short date when the text
    // given was blank (then `dateTextFilled` is true), the text given otherwise. UTF-8.
    std::string dateText;
    bool dateTextFilled = false;
    // Why the run stopped (UTF-8): the date conversion error, "Constantes mal
    // dimensionnées" with the number of authors and the limit (TooManyAuthorsMessage), the
    // catalogue's opening errors, one per line, a restore of the catalogue that could not be
    // finished, or the folder in use.
    std::string error;
    // The files that could not be written, in the order the run tried them.
    std::vector<GenerationFailure> failures;
    // What of the catalogue was left out because it breaks the catalogue's rules (UTF-8,
    // one text each, naming the record): clips left out of the pages, the macro file and the
    // upload; pages whose files were not written (a stem that is no plain file name, or whose
    // files another page or the site's own pages already take); files of the site and
    // published clips that are no regular file of their folder, which the upload leaves out.
    std::vector<std::string> problems;
    // What the disk selection keeps on the server: the clips published (dated from the
    // cut date on) with their total size, and the clips that are not.
    std::int32_t clipsPublished = 0;
    std::int64_t bytesPublished = 0;
    std::int32_t clipsUnpublished = 0;
    // The local links of the pages written whose file the site lacks (a warning: the run
    // still counts as complete).
    std::vector<MissingLink> missingFiles;

    // The labels of the site's addresses that are still the example values.
    std::vector<std::string> exampleAddresses;

    bool AllWritten() const {
        return outcome == Outcome::Completed && failures.empty() && problems.empty();
    }
    // For the user (UTF-8): "Génération terminée" when everything was written; the
    // failures and then the problems, one per line, when some file was not or some record
    // was left out; then the files the pages name that are missing, at most `maxMissing`
    // of them named; `error` when the run stopped. After a completed run, the notice about
    // example addresses follows, if any.
    std::string Message(std::size_t maxMissing = 20) const;
    // "\nAttention : ..." naming the example addresses; empty when there are none.
    std::string ExampleAddressesNotice() const;

private:
    std::string FilesMessage() const;
};

}  // namespace zib
