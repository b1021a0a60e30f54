/*
 * Builds a sound record for the tests from the five fields given, leaving the others at their
 * defaults.
 */
#pragma once

#include <string>

#include "core/catalogue/Records.h"

namespace zibtest {

inline zib::TSonRec Son(int author, const std::string& fileName, const std::string& description,
                        double date, int size) {
    zib::TSonRec r;
    r.Auteur = author;
    r.Fichier = fileName;
    r.Description = description;
    r.DateAjout = date;
    r.Taille = size;
    return r;
}

}  // namespace zibtest
