#pragma once
// The catalogue's rules: what a valid clip file name, page stem, text field, date and size
// are. Every door through which a record comes in or a name goes out checks them here: the
// dialogs before storing, the generation and the order tool on what Sons.db holds (which
// may come from an older program or another machine), the upload script on what it sends.
//
// Texts are Windows-1252; the reasons returned are French, UTF-8, ending with a period.

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/catalogue/Records.h"
#include "core/util/Status.h"

namespace zib {

// The days that the program reads as dates: 1 January of year 1 (-693593) to the end of
// 31 December 9999.
inline constexpr double kFirstDay = -693593.0;
inline constexpr double kAfterLastDay = 2958466.0;

// A clip's file name is a plain name inside the sound folder: not empty, no "/", not "."
// nor "..", no character below code 32 nor DEL.
Status CheckFile(std::string_view fileName);
// A page stem: the same rule (its files are stem + ".html" and stem + "-old.html" in the
// HTML folder).
Status CheckLocation(std::string_view stem);
// A text field holds no character below code 32 nor DEL. `field` names the field
// ("Description", "Titre"...).
Status CheckText(std::string_view text, std::string_view field);
// A date-time between years 1 and 9999 (NaN and infinities are not).
Status CheckDate(TDateTime date);
// A size is known (> 0), not known yet (0) or failed to be measured (-1).
Status CheckSize(std::int32_t size);
// The largest size a record's Taille holds: a WAV file larger than this cannot be a clip.
inline constexpr std::int64_t kMaxClipSize = INT32_MAX;
// A WAV file of `bytes` bytes fits a record's Taille; the reason, naming `fileName`
// (Windows-1252), otherwise.
Status CheckWavSizeFits(std::int64_t bytes, std::string_view fileName);
// Why a file of `bytes` bytes cannot be a clip: "fait 3,00 Go (3 221 225 472 octets) : un son
// du catalogue ne peut pas dépasser …" (without a full stop).
std::string TooLargeReason(std::int64_t bytes);
// A clip's Auteur names one of the `authors` records of Auteurs.db (-1, no author, does
// not); the reason otherwise, ending with a period.
Status CheckClipAuthor(std::int32_t author, std::int32_t authors);

// Every field of a record as stored.
Status CheckClip(const TSonRec& clip);
// The same on the fields alone (a record read in bulk).
Status CheckClip(std::string_view fileName, std::string_view description, TDateTime date,
                 std::int32_t size);
Status CheckPage(const TPageRec& page);
Status CheckAuthor(const TAuteurRec& author);

// ---- What the dialogs type ----

// The texts typed into a dialog made ready to store: leading and trailing characters of
// code 32 or less removed, cut to 255 characters; a clip's description also has every run
// of spaces made one space.
void PrepareInput(TSonRec& clip);
void PrepareInput(TPageRec& page);
void PrepareInput(TAuteurRec& author);
// A prepared record that may be stored: "Remplir les quatre champs" (clip) or "Remplir
// les deux champs" (page, author) when a field is empty or no author or page is chosen;
// otherwise the rules above.
Status CheckInput(const TSonRec& clip);
Status CheckInput(const TPageRec& page);
Status CheckInput(const TAuteurRec& author);

// Every run of spaces inside the text becomes one space.
std::string CollapseSpaces(std::string text);
// The description check of the sounds dialog and of the checking pass: true when, with
// every "<i>" then every "</i>" removed, the text holds two spaces in a row or begins
// or ends with a character of code 32 or less.
bool DescriptionHasBadSpaces(std::string_view description);
// The path of a clip's WAV file, as a Windows-1252 text (ToFsPath gives the path on disk):
// the sound folder followed by the clip's Fichier, cut to 255 characters as every catalogue
// path is.
std::string WavPath(std::string_view baseWav, std::string_view fileName);
// The file name completed with ".wav" unless it already ends exactly with ".wav".
std::string CompleteWavName(const std::string& name);

}  // namespace zib
