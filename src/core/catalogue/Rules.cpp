#include "core/catalogue/Rules.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/Italics.h"
#include "core/text/ShortString.h"

namespace zib {

namespace {

bool EstControle(unsigned char c) { return c < 32 || c == 127; }

// Whether a text may hold a control character (or, with `barre`, a slash): eight bytes at a
// time, since a generation asks it of every clip's texts. False means none is there; true
// means one is (the word tests are exact), and the byte-by-byte rules then tell which.
bool PeutEtreInterdit(std::string_view texte, bool barre) {
    constexpr std::uint64_t kUns = 0x0101010101010101u;
    constexpr std::uint64_t kHauts = 0x8080808080808080u;
    // A byte below n (n <= 128), a byte equal to 0: the classic word tests.
    auto sousDe = [](std::uint64_t w, std::uint64_t n) { return (w - n * kUns) & ~w & kHauts; };
    auto nul = [](std::uint64_t w) { return (w - kUns) & ~w & kHauts; };
    auto interdit = [&](std::uint64_t w) {
        return sousDe(w, 32) | nul(w ^ (0x7F * kUns)) | (barre ? nul(w ^ ('/' * kUns)) : 0);
    };
    const char* p = texte.data();
    const std::size_t n = texte.size();
    if (n < 8) {
        for (unsigned char c : texte)
            if (EstControle(c) || (barre && c == '/')) return true;
        return false;
    }
    std::uint64_t w;
    for (std::size_t k = 0; k + 8 <= n; k += 8) {
        std::memcpy(&w, p + k, 8);
        if (interdit(w)) return true;
    }
    std::memcpy(&w, p + n - 8, 8);  // the last bytes, some of them again
    return interdit(w) != 0;
}

// The first control character of a text, or -1.
int PremierControle(std::string_view texte) {
    if (!PeutEtreInterdit(texte, false)) return -1;
    for (unsigned char c : texte)
        if (EstControle(c)) return c;
    return -1;
}

Status Controle(std::string_view sujet, int code) {
    return Status::Fail(std::string(sujet) + " contient un caractère de contrôle (code " +
                        std::to_string(code) +
                        ") : un saut de ligne, une tabulation ou un autre caractère invisible "
                        "n'y a pas sa place.");
}

// The rule of a name that becomes one file of a folder of the program.
Status VerifierNom(std::string_view nom, std::string_view sujet) {
    if (nom.empty()) return Status::Fail(std::string(sujet) + " est vide.");
    if (PeutEtreInterdit(nom, true)) {
        if (nom.find('/') != std::string_view::npos)
            return Status::Fail(std::string(sujet) +
                                " ne doit pas contenir de « / » : il désigne un fichier du "
                                "dossier, pas un chemin.");
        if (int c = PremierControle(nom); c >= 0) return Controle(sujet, c);
    }
    if (nom == "." || nom == "..")
        return Status::Fail(std::string(sujet) + " ne peut être ni « . » ni « .. ».");
    return Status::Ok();
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimAndCut(const std::string& text) { return CutShort(Trim(text)); }

}  // namespace

Status VerifierFichier(std::string_view fichier) {
    return VerifierNom(fichier, "Le nom de fichier");
}

Status VerifierEmplacement(std::string_view emplacement) {
    return VerifierNom(emplacement, "L'emplacement");
}

Status VerifierTexte(std::string_view texte, std::string_view champ) {
    if (int c = PremierControle(texte); c >= 0)
        return Controle("Le champ « " + std::string(champ) + " »", c);
    return Status::Ok();
}

Status VerifierDate(TDateTime date) {
    if (std::isfinite(date) && date >= kPremierJour && date < kApresDernierJour)
        return Status::Ok();
    return Status::Fail("La date d'ajout n'est pas une date des années 1 à 9999.");
}

Status VerifierTaille(std::int32_t taille) {
    if (taille >= -1) return Status::Ok();
    return Status::Fail("La taille du fichier est négative (" + std::to_string(taille) + ").");
}

Status CheckWavSizeFits(std::int64_t bytes, std::string_view fichier) {
    if (bytes <= kMaxClipSize) return Status::Ok();
    return Status::Fail("Le fichier « " + Cp1252ToUtf8(fichier) + " » fait " + ReadableSize(bytes) +
                        " (" + ExactSize(bytes) + ") : un son du catalogue ne peut pas dépasser " +
                        ExactSize(kMaxClipSize) + ".");
}

Status CheckClipAuthor(std::int32_t auteur, std::int32_t authors) {
    if (auteur >= 0 && auteur < authors) return Status::Ok();
    if (auteur < 0)
        return Status::Fail("Il n'a pas d'auteur (valeur enregistrée : " + std::to_string(auteur) +
                            ").");
    return Status::Fail("Son auteur n° " + std::to_string(std::int64_t{auteur} + 1) +
                        " n'existe pas (le catalogue compte " +
                        CountOf(authors, "auteur", "auteurs") + ").");
}

Status VerifierSon(const TSonRec& son) {
    return VerifierSon(son.Fichier, son.Description, son.DateAjout, son.Taille);
}

Status VerifierSon(std::string_view fichier, std::string_view description, TDateTime date,
                   std::int32_t taille) {
    if (Status st = VerifierFichier(fichier); !st) return st;
    if (Status st = VerifierTexte(description, "Description"); !st) return st;
    if (Status st = VerifierDate(date); !st) return st;
    return VerifierTaille(taille);
}

Status VerifierPage(const TPageRec& page) {
    if (Status st = VerifierEmplacement(page.Emplacement); !st) return st;
    return VerifierTexte(page.Titre, "Titre");
}

Status VerifierAuteur(const TAuteurRec& auteur) {
    return VerifierTexte(auteur.Description, "Description");
}

void PreparerSaisie(TSonRec& son) {
    son.Fichier = TrimAndCut(son.Fichier);
    son.Description = CollapseSpaces(TrimAndCut(son.Description));
}

void PreparerSaisie(TPageRec& page) {
    page.Emplacement = TrimAndCut(page.Emplacement);
    page.Titre = TrimAndCut(page.Titre);
}

void PreparerSaisie(TAuteurRec& auteur) { auteur.Description = TrimAndCut(auteur.Description); }

Status VerifierSaisie(const TSonRec& son) {
    if (son.Fichier.empty() || son.Description.empty() || son.Auteur == -1)
        return Status::Fail("Remplir les quatre champs");
    return VerifierSon(son);
}

Status VerifierSaisie(const TPageRec& page) {
    if (page.Emplacement.empty() || page.Titre.empty())
        return Status::Fail("Remplir les deux champs");
    return VerifierPage(page);
}

Status VerifierSaisie(const TAuteurRec& auteur) {
    if (auteur.Description.empty() || auteur.Page == -1)
        return Status::Fail("Remplir les deux champs");
    return VerifierAuteur(auteur);
}

std::string CollapseSpaces(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
    return out;
}

bool DescriptionHasBadSpaces(std::string_view description) {
    const std::string plain = SansBalisesItaliques(description);
    if (plain.empty()) return false;
    return plain.find("  ") != std::string::npos || Blank(plain.front()) || Blank(plain.back());
}

std::string WavPath(std::string_view baseWav, std::string_view fichier) {
    std::string path(baseWav);
    path += fichier;
    return CutShort(path);
}

std::string CompleteWavName(const std::string& name) {
    std::string text = CutShort(name);
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".wav") == 0) return text;
    return CutShort(text + ".wav");
}

}  // namespace zib
