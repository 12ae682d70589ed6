#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/Material.h"
#include "platform/gfx/Texture.h"

namespace korva {

// One floor covering as the covering grid holds it. Titel is the covering's
// key everywhere: the cell's object name, its picture file and a stored
// favourite. Whether it is a favourite is decided by SPFavoriten, never by
// `favorite`, which stays false.
class Bodenbelag {
public:
    Bodenbelag(std::int32_t ID, std::string Titel, std::string Beschreibung, std::int32_t Kategorie, bool favorite,
               std::int32_t TimeStamp);

    std::int32_t ID = 0;
    std::string Titel;
    std::string Beschreibung;
    std::int32_t Kategorie = 0;
    // Picture slots the browser leaves empty.
    TexturePtr Textur;
    MaterialPtr TexturMaterial;
    std::int32_t TimeStamp = 0;
    bool favorite = false;
};

}  // namespace korva
