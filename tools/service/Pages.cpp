/*
 * Builds complete HTML pages as strings. The page functions hand a title and a finished body to
 * page(), which puts the shared head, style and footer around them. Titles are escaped there, but
 * bodies are inserted as they are, so functions that fill in values escape them first. The two
 * market pages take their data from the market table; the others are fixed text.
 */
#include "tools/service/Pages.h"

#include <charconv>

#include "tools/service/MarketTable.h"

namespace korva::service {
namespace {

// The title may be plain text, while the body must already be valid HTML. Escaping the body here
// would show its tags as text.
std::string page(std::string_view title, std::string_view body) {
    std::string out;
    // The charset has to be declared because the texts contain umlauts, dashes and typographic
    // quotes as they are, not as entities.
    out += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    out += htmlEscape(title);
    out += "</title>\n<style>\n"
           "body{font-family:sans-serif;max-width:40em;margin:2em auto;padding:0 1em;line-height:1.5;color:#222}\n"
           "h1{color:#b33a1c;font-size:1.6em}h2{font-size:1.15em;margin-top:1.5em}\n"
           "table{border-collapse:collapse;width:100%}td,th{padding:.3em .5em;border-bottom:1px solid #ddd;"
           "text-align:left}\n"
           "footer{margin-top:3em;font-size:.85em;color:#777}\n</style>\n</head>\n<body>\n";
    out += body;
    out += "<footer>Korva Bau- und Heimwerkermärkte – Testumgebung</footer>\n</body>\n</html>\n";
    return out;
}

}  // namespace

// Goes over the input once and writes to a new string, so the ampersands it adds are not escaped
// again. Calling it twice on the same text would escape them, and the reader would see the
// entities. Both kinds of quote are replaced, so the result also fits inside a quoted attribute.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // Bytes of multi-byte UTF-8 characters end up here unchanged, since none of them
            // equals one of the five ASCII characters above.
            default: out += c; break;
        }
    }
    return out;
}

// The body is a constant, so nothing in it needs escaping. The same holds for the terms, blog and
// probe pages; a value added to one of them would have to go through htmlEscape.
std::string privacyPage() {
    return page("Datenschutzerklärung",
                "<h1>Datenschutzerklärung</h1>\n"
                "<p>Der Schutz Ihrer persönlichen Daten ist uns ein besonderes Anliegen. Diese App verarbeitet "
                "Daten ausschließlich, soweit es für ihre Funktionen nötig ist.</p>\n"
                "<h2>Standortdaten</h2>\n"
                "<p>Für die Suche nach dem nächstgelegenen Markt wird Ihr ungefährer Standort an unseren "
                "Marktfinder übermittelt. Er wird nicht gespeichert.</p>\n"
                "<h2>Kamera und Bildschirmfotos</h2>\n"
                "<p>Das Kamerabild dient nur der Darstellung des Bodenbelags im Raum. Bildschirmfotos bleiben "
                "auf Ihrem Gerät.</p>\n"
                "<h2>Ihre Rechte</h2>\n"
                "<p>Sie haben das Recht auf Auskunft, Berichtigung und Löschung Ihrer Daten. Wenden Sie sich "
                "dazu an unseren Datenschutzbeauftragten.</p>\n");
}

std::string termsPage() {
    return page("Allgemeine Geschäftsbedingungen",
                "<h1>Allgemeine Geschäftsbedingungen</h1>\n"
                "<h2>§ 1 Geltungsbereich</h2>\n"
                "<p>Diese Bedingungen gelten für die Nutzung der App und der darin angebotenen Inhalte.</p>\n"
                "<h2>§ 2 Darstellung der Bodenbeläge</h2>\n"
                "<p>Farben und Maserungen können auf dem Bildschirm vom Original abweichen. Maßgeblich ist die "
                "Ware im Markt.</p>\n"
                "<h2>§ 3 Haftung</h2>\n"
                "<p>Für Schäden aus der Nutzung der App haften wir nur bei Vorsatz und grober "
                "Fahrlässigkeit.</p>\n");
}

std::string blogPage() {
    return page("Heimwerkerblog",
                "<h1>Heimwerkerblog</h1>\n"
                "<h2>Laminat schwimmend verlegen – so geht’s</h2>\n"
                "<p>Mit Trittschalldämmung, Abstandskeilen und einer Zugeisen-Garnitur gelingt der neue Boden an "
                "einem Wochenende.</p>\n"
                "<h2>Teppichboden oder Teppichfliese?</h2>\n"
                "<p>Wir vergleichen Verlegung, Pflege und Haltbarkeit und sagen, was sich für welchen Raum "
                "eignet.</p>\n"
                "<h2>Fliesen im Bad: Fugen richtig füllen</h2>\n"
                "<p>Schritt für Schritt zur sauberen Fuge – mit Tipps gegen Schimmel.</p>\n");
}

std::string marketPage(std::string_view marketId) {
    int id = 0;
    // The whole value must be a number. "7" and "07" both find market 7, but "7a" stops before the
    // end, and an empty value, a leading blank or a plus sign is a parse error.
    auto [end, ec] = std::from_chars(marketId.data(), marketId.data() + marketId.size(), id);
    const Market* m = (ec == std::errc{} && end == marketId.data() + marketId.size()) ? marketById(id) : nullptr;
    // A failed parse and a well-formed id that is not in the table, such as 99, both end here, so
    // the visitor still gets a usable page.
    if (!m)
        return page("Ihr Korva Markt", "<h1>Ihr Korva Markt</h1>\n<p>Öffnungszeiten: Mo–Sa 7–20 Uhr.</p>\n"
                                       "<p>Über 40 000 Artikel für Haus, Garten und Werkstatt.</p>\n");
    std::string body = "<h1>" + htmlEscape(m->name) + "</h1>\n<p>" + htmlEscape(m->street) + "<br>" +
                       htmlEscape(m->city) + "</p>\n<p>Öffnungszeiten: Mo–Sa 7–20 Uhr.</p>\n"
                       "<p>Beratung zu Bodenbelägen, Zuschnitt und Verleihservice vor Ort.</p>\n";
    // The name is passed unescaped because page() escapes the title itself; the copy in the body
    // was escaped above.
    return page(m->name, body);
}

std::string marketOverviewPage(std::string_view baseUrl) {
    std::string body = "<h1>Alle Märkte</h1>\n<table>\n<tr><th>Markt</th><th>Adresse</th></tr>\n";
    for (const auto& m : markets()) {
        // The base goes directly before the path, so it should not end in a slash. It sits inside
        // a quoted attribute and is therefore escaped. The id in the link is the number that
        // marketPage parses.
        body += "<tr><td><a href=\"" + htmlEscape(baseUrl) + "/markt/seite?markt=" + std::to_string(m.id) + "\">" +
                htmlEscape(m.name) + "</a></td><td>" + htmlEscape(m.street) + ", " + htmlEscape(m.city) +
                "</td></tr>\n";
    }
    body += "</table>\n";
    return page("Alle Märkte", body);
}

std::string probePage() {
    return page("Katalogdienst", "<h1>Katalogdienst</h1>\n<p>Der Katalogdienst ist erreichbar.</p>\n");
}

}  // namespace korva::service
