// korva-service: the stand-in catalogue and market service on 127.0.0.1.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/service/CommandLine.h"
#include "tools/service/DemoCatalogue.h"
#include "tools/service/Server.h"

using namespace korva::service;

// Runs the service from command line to orderly stop. Arguments and the market password are
// settled first, then a catalogue is loaded from a folder or built in; it is either written out,
// ending the run, or handed to the server. From then on the main thread only waits, while one
// thread takes signals and an optional one draws pictures ahead. Exit code 2 means bad arguments
// or password, 1 a catalogue or listening failure, 0 success.
int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    auto commandLine = CommandLine::parse(args, error);
    if (!commandLine) {
        std::fprintf(stderr, "korva-service: %s\n%s", error.c_str(), CommandLine::usage());
        return 2;
    }
    if (commandLine->help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (!commandLine->resolveMarketPassword(std::getenv(CommandLine::kMarketPasswordVariable), error)) {
        std::fprintf(stderr, "korva-service: %s\n", error.c_str());
        return 2;
    }
    if (commandLine->marketPasswordInArguments)
        std::fprintf(stderr, "korva-service: --market-password shows the password in the process list; "
                             "use --market-password-file FILE or %s\n", CommandLine::kMarketPasswordVariable);

    std::unique_ptr<Catalogue> catalogue =
        commandLine->catalogueDir ? Catalogue::fromFolder(*commandLine->catalogueDir, error) : makeDemoCatalogue();
    if (!catalogue) {
        std::fprintf(stderr, "korva-service: %s\n", error.c_str());
        return 1;
    }
    if (commandLine->writeCatalogueDir) {
        if (!catalogue->writeTo(*commandLine->writeCatalogueDir, error)) {
            std::fprintf(stderr, "korva-service: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "korva-service: catalogue written to %s\n", commandLine->writeCatalogueDir->c_str());
        return 0;
    }

    // Signals are taken by one thread with sigwait; every other thread,
    // including the server's, inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the first thread starts, since a thread copies its creator's mask at
    // creation.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    ServerOptions options;
    options.marketUser = commandLine->marketUser;
    options.marketPassword = commandLine->marketPassword;
    options.faults = commandLine->faults;
    // The catalogue pointer is empty after this move; later use goes through server.catalogue().
    Server server(std::move(catalogue), options);
    if (!server.start(commandLine->port)) {
        std::fprintf(stderr, "korva-service: cannot listen on 127.0.0.1:%d\n", commandLine->port);
        return 1;
    }
    std::printf("port %d\n", server.port());
    // Stdout into a pipe is fully buffered, so without the flush a parent process waiting for the
    // port would see nothing.
    std::fflush(stdout);
    // Beside the requests: a picture asked for before its turn is drawn by
    // the request's thread (and once only).
    std::atomic<bool> stopDrawing{false};
    std::thread drawer;
    if (commandLine->drawAhead > 0)
        drawer = std::thread([&] { server.catalogue().drawAll(commandLine->drawAhead, stopDrawing); });

    std::atomic<bool> done{false};
    std::thread signalThread([&] {
        timespec tick{0, 200'000'000};
        while (!done) {
            // On timeout this returns -1 and the loop looks at done again, so the final join waits
            // about 0.2 s at most.
            int sig = sigtimedwait(&stopSignals, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) {
                server.requestShutdown();
                return;
            }
        }
    });
    server.waitForShutdownRequest();
    stopDrawing = true;
    // The drawer works on the server's catalogue, so it ends before the server stops. With
    // drawAhead at 0 it was never started and is not joinable.
    if (drawer.joinable()) drawer.join();
    server.stop();
    // Releases the signal thread when the shutdown request did not come from a signal.
    done = true;
    signalThread.join();
    std::fprintf(stderr, "korva-service: stopped\n");
    return 0;
}
