/*
 * Decides whether catalogue fields may be stored or used, and tidies typed text beforehand. Each
 * check returns Ok or the first reason found, so the order of tests decides which message the user
 * sees. For dialog input, PrepareInput must run before CheckInput, which tests for missing fields
 * and then applies the same rules as for stored records. Nothing here keeps state between calls.
 */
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

// Takes an unsigned char so that Windows-1252 letters from 128 up are not seen as negative and
// refused.
bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// Whether a text may hold a control character (or, with `barre`, a slash): eight bytes at a
// time, since a generation asks it of every clip's texts. False means none is there; true
// means one is (the word tests are exact), and the byte-by-byte rules then tell which.
bool MayBeForbidden(std::string_view text, bool barre) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // A byte below n (n <= 128), a byte equal to 0: the classic word tests.
    auto below = [](std::uint64_t w, std::uint64_t n) { return (w - n * kOnes) & ~w & kHighBits; };
    auto nul = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
    // On one byte: a tab, 0x09, minus 0x20 wraps to 0xE9, whose high bit is set, so it is caught.
    // An "é", 0xE9, also gives a high bit (0xC9), but `~w` clears it. The exclusive or turns the
    // byte looked for into 0, which `nul` then finds.
    auto forbidden = [&](std::uint64_t w) {
        return below(w, 32) | nul(w ^ (0x7F * kOnes)) | (barre ? nul(w ^ ('/' * kOnes)) : 0);
    };
    const char* p = text.data();
    const std::size_t n = text.size();
    // No whole word fits in such a text, and the final load at n - 8 would start before it.
    if (n < 8) {
        for (unsigned char c : text)
            if (IsControl(c) || (barre && c == '/')) return true;
        return false;
    }
    std::uint64_t w;
    for (std::size_t k = 0; k + 8 <= n; k += 8) {
        std::memcpy(&w, p + k, 8);
        if (forbidden(w)) return true;
    }
    // For 11 bytes the loop reads bytes 0 to 7 and this load reads 3 to 10, so no tail needs a
    // loop of its own.
    std::memcpy(&w, p + n - 8, 8);  // the last bytes, some of them again
    return forbidden(w) != 0;
}

// The first control character of a text, or -1.
int FirstControl(std::string_view text) {
    // Most of the work is saved here, as the slower loop is needed only to learn which character
    // it is. -1 cannot be confused with a code, since those start at 0.
    if (!MayBeForbidden(text, false)) return -1;
    for (unsigned char c : text)
        if (IsControl(c)) return c;
    return -1;
}

Status ControlError(std::string_view subject, int code) {
    return Status::Fail(std::string(subject) + " contient un caractère de contrôle (code " +
                        std::to_string(code) +
                        ") : un saut de ligne, une tabulation ou un autre caractère invisible "
                        "n'y a pas sa place.");
}

// The rule of a name that becomes one file of a folder of the program.
Status CheckName(std::string_view name, std::string_view subject) {
    if (name.empty()) return Status::Fail(std::string(subject) + " est vide.");
    if (MayBeForbidden(name, true)) {
        // The quick test does not say what it found. The slash is looked for first, so a name with
        // both a slash and a tab gets the message about the slash.
        if (name.find('/') != std::string_view::npos)
            return Status::Fail(std::string(subject) +
                                " ne doit pas contenir de « / » : il désigne un fichier du "
                                "dossier, pas un chemin.");
        if (int c = FirstControl(name); c >= 0) return ControlError(subject, c);
    }
    // These two pass the character tests but name folders, not files.
    if (name == "." || name == "..")
        return Status::Fail(std::string(subject) + " ne peut être ni « . » ni « .. ».");
    return Status::Ok();
}

// Without the cast, accented letters would be negative where char is signed and count as blank.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Trimming first keeps leading blanks from using up part of the 255 characters.
std::string TrimAndCut(const std::string& text) { return CutShort(Trim(text)); }

}  // namespace

Status CheckFile(std::string_view fileName) { return CheckName(fileName, "Le nom de fichier"); }

Status CheckLocation(std::string_view stem) { return CheckName(stem, "L'emplacement"); }

Status CheckText(std::string_view text, std::string_view field) {
    if (int c = FirstControl(text); c >= 0)
        return ControlError("Le champ « " + std::string(field) + " »", c);
    return Status::Ok();
}

Status CheckDate(TDateTime date) {
    // The upper bound is excluded: 2958465.75 passes and 2958466.0 does not.
    if (std::isfinite(date) && date >= kFirstDay && date < kAfterLastDay) return Status::Ok();
    return Status::Fail("La date d'ajout n'est pas une date des années 1 à 9999.");
}

Status CheckSize(std::int32_t size) {
    // -1 and 0 pass as the two "unknown" states, so a caller that needs a real size must test for
    // them itself, as the reading of clips for a run does for -1.
    if (size >= -1) return Status::Ok();
    return Status::Fail("La taille du fichier est négative (" + std::to_string(size) + ").");
}

std::string TooLargeReason(std::int64_t bytes) {
    // Starts with a verb: the caller puts the subject in front and adds the full stop.
    return "fait " + ReadableSize(bytes) + " (" + ExactSize(bytes) +
           ") : un son du catalogue ne peut pas dépasser " + ExactSize(kMaxClipSize);
}

Status CheckWavSizeFits(std::int64_t bytes, std::string_view fileName) {
    if (bytes <= kMaxClipSize) return Status::Ok();
    return Status::Fail("Le fichier « " + Cp1252ToUtf8(fileName) + " » " + TooLargeReason(bytes) +
                        ".");
}

Status CheckClipAuthor(std::int32_t author, std::int32_t authors) {
    if (author >= 0 && author < authors) return Status::Ok();
    // A negative value is shown raw, since it has no number a user would recognise.
    if (author < 0)
        return Status::Fail("Il n'a pas d'auteur (valeur enregistrée : " + std::to_string(author) +
                            ").");
    // Records count from 0 but users from 1: author 5 of a catalogue of 5 is reported as n° 6.
    // Widening first keeps the + 1 from overflowing on the largest int32.
    return Status::Fail("Son auteur n° " + std::to_string(std::int64_t{author} + 1) +
                        " n'existe pas (le catalogue compte " +
                        CountOf(authors, "auteur", "auteurs") + ").");
}

Status CheckClip(const TSonRec& clip) {
    return CheckClip(clip.Fichier, clip.Description, clip.DateAjout, clip.Taille);
}

// The author is not covered, because that needs the number of authors: see CheckClipAuthor. An
// empty description passes here; only CheckInput refuses it.
Status CheckClip(std::string_view fileName, std::string_view description, TDateTime date,
                 std::int32_t size) {
    if (Status st = CheckFile(fileName); !st) return st;
    if (Status st = CheckText(description, "Description"); !st) return st;
    if (Status st = CheckDate(date); !st) return st;
    return CheckSize(size);
}

Status CheckPage(const TPageRec& page) {
    if (Status st = CheckLocation(page.Emplacement); !st) return st;
    return CheckText(page.Titre, "Titre");
}

Status CheckAuthor(const TAuteurRec& author) {
    return CheckText(author.Description, "Description");
}

void PrepareInput(TSonRec& clip) {
    clip.Fichier = TrimAndCut(clip.Fichier);
    // Collapsing can only shorten the text, so it stays within the 255 characters.
    clip.Description = CollapseSpaces(TrimAndCut(clip.Description));
}

void PrepareInput(TPageRec& page) {
    page.Emplacement = TrimAndCut(page.Emplacement);
    page.Titre = TrimAndCut(page.Titre);
}

void PrepareInput(TAuteurRec& author) { author.Description = TrimAndCut(author.Description); }

Status CheckInput(const TSonRec& clip) {
    // Relies on PrepareInput having trimmed the fields, so that one typed as blanks only is empty
    // by now. -1 is the value for no author chosen.
    if (clip.Fichier.empty() || clip.Description.empty() || clip.Auteur == -1)
        return Status::Fail("Remplir les quatre champs");
    return CheckClip(clip);
}

Status CheckInput(const TPageRec& page) {
    if (page.Emplacement.empty() || page.Titre.empty())
        return Status::Fail("Remplir les deux champs");
    return CheckPage(page);
}

Status CheckInput(const TAuteurRec& author) {
    if (author.Description.empty() || author.Page == -1)
        return Status::Fail("Remplir les deux champs");
    return CheckAuthor(author);
}

std::string CollapseSpaces(std::string text) {
    std::string out;
    out.reserve(text.size());
    // A space is dropped when the last character kept is one too, so "a   b" becomes "a b". Tabs
    // and other blanks are left alone.
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
    return out;
}

bool DescriptionHasBadSpaces(std::string_view description) {
    // Removing the tags first reveals spaces they separate: "a <i> b</i>" becomes "a  b" and is
    // reported. The empty test then protects front() and back().
    const std::string plain = WithoutItalicTags(description);
    if (plain.empty()) return false;
    return plain.find("  ") != std::string::npos || Blank(plain.front()) || Blank(plain.back());
}

std::string WavPath(std::string_view baseWav, std::string_view fileName) {
    // No separator is added, so `baseWav` must already end with one.
    std::string path(baseWav);
    path += fileName;
    return CutShort(path);
}

std::string CompleteWavName(const std::string& name) {
    std::string text = CutShort(name);
    // The comparison is case-sensitive: "clap.WAV" becomes "clap.WAV.wav". The size test keeps the
    // subtraction from going below zero.
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".wav") == 0) return text;
    return CutShort(text + ".wav");
}

}  // namespace zib
