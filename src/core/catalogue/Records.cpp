/*
 * Converts catalogue records to fixed-size byte blocks and back, each field at a fixed offset.
 * Encode and Decode of a type must keep the same offsets, and no length is checked, so the
 * caller's buffer must span kSize bytes.
 */
#include "core/catalogue/Records.h"

#include "core/text/ShortString.h"

namespace zib {

void TPageRec::Encode(std::uint8_t* out) const {
    PutShortString(out, Emplacement);
    PutShortString(out + 256, Titre);
}

void TPageRec::Decode(const std::uint8_t* in) {
    Emplacement = GetShortString(in);
    Titre = GetShortString(in + 256);
}

void TAuteurRec::Encode(std::uint8_t* out) const {
    PutInt32LE(out, Page);
    PutShortString(out + 4, Description);
}

void TAuteurRec::Decode(const std::uint8_t* in) {
    Page = GetInt32LE(in);
    Description = GetShortString(in + 4);
}

void TSonRec::Encode(std::uint8_t* out) const {
    PutInt32LE(out, Auteur);
    PutShortString(out + 4, Fichier);
    // Each text takes 256 bytes, so 4 + 256 puts this one at 260 and the date at 516.
    PutShortString(out + 260, Description);
    PutDoubleLE(out + 516, DateAjout);
    PutInt32LE(out + 524, Taille);
    std::memcpy(out + 528, Reserved.data(), 4);
}

void TSonRec::Decode(const std::uint8_t* in) {
    Auteur = GetInt32LE(in);
    Fichier = GetShortString(in + 4);
    Description = GetShortString(in + 260);
    DateAjout = GetDoubleLE(in + 516);
    Taille = GetInt32LE(in + 524);
    std::memcpy(Reserved.data(), in + 528, 4);
}

}  // namespace zib
