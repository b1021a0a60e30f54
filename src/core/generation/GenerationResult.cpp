/*
 * Builds the French text that tells the user how a run ended. Message joins the parts in a fixed
 * order: unwritten files, records left out, missing linked files, then the notice on example
 * addresses. Each part after the first brings its own leading line breaks, so an empty one leaves
 * no gap.
 */
#include "core/generation/GenerationResult.h"

#include <algorithm>

namespace zib {

std::string GenerationResult::FilesMessage() const {
    if (failures.empty()) return "Génération terminée";
    std::string text = failures.size() == 1
                           ? "Génération terminée, mais ce fichier n'a pas pu être écrit :"
                           : "Génération terminée, mais ces " + std::to_string(failures.size()) +
                                 " fichiers n'ont pas pu être écrits :";
    for (const GenerationFailure& f : failures) text += "\n" + f.path + " : " + f.reason;
    return text;
}

std::string GenerationResult::ExampleAddressesNotice() const {
    if (exampleAddresses.empty()) return {};
    std::string text = "\nAttention : les pages montrent encore des adresses d'exemple (";
    // The separator goes before each label but the first: two labels A and B read "A, B".
    for (std::size_t i = 0; i < exampleAddresses.size(); ++i)
        text += (i ? ", " : "") + exampleAddresses[i];
    return text +
           "). Indiquez les vôtres dans « Réglages du site » ou avec « zibulons site --set ».";
}

std::string GenerationResult::Message(std::size_t maxMissing) const {
    // A run that stopped gives its error alone, without lists or notice.
    if (outcome != Outcome::Completed) return error;
    std::string text = FilesMessage();
    if (!problems.empty()) {
        text += problems.size() == 1 ? "\nCet élément du catalogue a été écarté :"
                                     : "\nCes " + std::to_string(problems.size()) +
                                           " éléments du catalogue ont été écartés :";
        for (const std::string& p : problems) text += "\n" + p;
    }
    if (!missingFiles.empty()) {
        text += missingFiles.size() == 1
                    ? "\n\nAttention, ce fichier cité par les pages manque au site :"
                    : "\n\nAttention, ces " + std::to_string(missingFiles.size()) +
                          " fichiers cités par les pages manquent au site :";
        // With 23 missing files and a limit of 20, 20 are named and the last line reads "et 3
        // autres"; the heading still gives the full 23.
        const std::size_t shown = std::min(missingFiles.size(), maxMissing);
        for (std::size_t k = 0; k < shown; ++k)
            text += "\n" + missingFiles[k].target + " (cité par " + missingFiles[k].page + ")";
        if (shown < missingFiles.size())
            text += "\net " + std::to_string(missingFiles.size() - shown) + " autres";
    }
    return text + ExampleAddressesNotice();
}

}  // namespace zib
