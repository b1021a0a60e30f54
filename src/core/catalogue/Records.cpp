#include "core/catalogue/Records.h"

#include <cstring>

#include "core/text/ShortString.h"

namespace zib {

std::int32_t GetInt32LE(const std::uint8_t* p) {
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) |
                      (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void PutInt32LE(std::uint8_t* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

double GetDoubleLE(const std::uint8_t* p) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

void PutDoubleLE(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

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
