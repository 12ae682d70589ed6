/*
 * Takes both strings by value and moves them into the record; the picture slots stay as their
 * default initialisers leave them.
 */
#include "Bodenbelag.h"

#include <utility>

namespace korva {

Bodenbelag::Bodenbelag(std::int32_t ID, std::string Titel, std::string Beschreibung, std::int32_t Kategorie,
                       bool favorite, std::int32_t TimeStamp)
    : ID(ID),
      Titel(std::move(Titel)),
      Beschreibung(std::move(Beschreibung)),
      Kategorie(Kategorie),
      TimeStamp(TimeStamp),
      favorite(favorite) {}

}  // namespace korva
