#pragma once
// The records of Pages.db, Auteurs.db and Sons.db and their exact byte layouts.
// Text fields hold Windows-1252 bytes; they are cut to 255 characters when stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/time/DateTime.h"
#include "core/util/LittleEndian.h"

namespace zib {

// Pages.db, 512 bytes: Emplacement @0 (256), Titre @256 (256).
struct TPageRec {
    std::string Emplacement;
    std::string Titre;

    static constexpr std::size_t kSize = 512;
    void Encode(std::uint8_t* out) const;
    void Decode(const std::uint8_t* in);
    bool operator==(const TPageRec&) const = default;
};

// Auteurs.db, 260 bytes: Page @0 (int32 LE), Description @4 (256).
struct TAuteurRec {
    std::int32_t Page = 0;
    std::string Description;

    static constexpr std::size_t kSize = 260;
    void Encode(std::uint8_t* out) const;
    void Decode(const std::uint8_t* in);
    bool operator==(const TAuteurRec&) const = default;
};

// Sons.db, 532 bytes: Auteur @0 (int32), Fichier @4 (256), Description @260 (256),
// DateAjout @516 (double), Taille @524 (int32), Reserved @528 (4 bytes, kept as read).
struct TSonRec {
    std::int32_t Auteur = 0;
    std::string Fichier;
    std::string Description;
    TDateTime DateAjout = 0.0;
    std::int32_t Taille = 0;  // 0: not known yet; -1: measuring the file failed
    std::array<std::uint8_t, 4> Reserved{};

    static constexpr std::size_t kSize = 532;
    void Encode(std::uint8_t* out) const;
    void Decode(const std::uint8_t* in);
    bool operator==(const TSonRec&) const = default;
};

}  // namespace zib
