#pragma once
#include <string>
#include <string_view>

namespace korva::service {

// The small web pages the app opens in the device's browser. Every text that
// comes from outside is escaped.
std::string htmlEscape(std::string_view text);
std::string privacyPage();
std::string termsPage();
std::string blogPage();
// marketId: the "markt" query value; unknown or absent gives the general page.
std::string marketPage(std::string_view marketId);
std::string marketOverviewPage(std::string_view baseUrl);
std::string probePage();

}  // namespace korva::service
