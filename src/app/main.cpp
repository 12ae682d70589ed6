#include <iostream>
#include <variant>

#include "App.h"
#include "CommandLine.h"

int main(int argc, char** argv) {
    auto parsed = korva::CommandLine::parse(argc, argv);
    if (auto* error = std::get_if<korva::CommandLineError>(&parsed)) {
        std::cerr << "korva: " << error->message << '\n' << korva::CommandLine::usage();
        return 2;
    }
    auto& options = std::get<korva::AppOptions>(parsed);
    if (options.help) {
        std::cout << korva::CommandLine::usage();
        return 0;
    }
    if (options.writeMarker) return korva::App::writeMarker(options);
    korva::App app(options);
    if (auto error = app.start()) {
        std::cerr << "korva: " << *error << '\n';
        return 2;
    }
    return app.run();
}
