#pragma once

#include <string>

#include "core/catalogue/Records.h"

namespace zibtest {

inline zib::TSonRec Son(int auteur, const std::string& fichier, const std::string& description,
                        double date, int size) {
    zib::TSonRec r;
    r.Auteur = auteur;
    r.Fichier = fichier;
    r.Description = description;
    r.DateAjout = date;
    r.Taille = size;
    return r;
}

}  // namespace zibtest
