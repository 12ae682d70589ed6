// The window as a person leaves it: the app on the home menu in a real X
// window (a virtual X server, Xvfb, started here), nothing touched. The
// figure is the processor time the app's process takes while it sits there,
// from its /proc/PID/stat, as a share of one core: the baseline is one core
// (100 %), the goal 0.05.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child started with posix_spawn (no fork of a process with threads);
// killed and reaped when it goes out of scope.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutTo = -1,
          int keepFd = -1) {
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            bool replaced = false;
            for (const std::string& x : extraEnv)
                replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (std::string& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutTo >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutTo, STDOUT_FILENO);
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(20ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// User plus system time of a process in seconds, from /proc/PID/stat.
std::optional<double> cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = all.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    // Fields after the name start at 3 (state); utime is 14, stime 15.
    for (int i = 3; i < 14; ++i) rest >> field;
    long long utime = 0, stime = 0;
    if (!(rest >> utime >> stime)) return std::nullopt;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A virtual X server on a free display; the display name, or empty.
std::string startXvfb(std::optional<Child>& server) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    server.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp"},
                   std::vector<std::string>{}, -1, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void BM_IdleWindowCpu(benchmark::State& state) {
    const fs::path app = fs::path(KORVA_BINARY_DIR) / "korva";
    if (!fs::exists(app) || !fs::exists("/usr/bin/Xvfb")) {
        state.SkipWithError("needs build/korva and Xvfb");
        return;
    }
    const fs::path dir = fs::path(KORVA_BINARY_DIR) / "bench-output" / "display";
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "settings.json") << R"({"network": "unreachable", "catalogueBaseUrl": "http://127.0.0.1:9"})";
    double share = 0;
    for (auto _ : state) {
        std::optional<Child> server;
        const std::string display = startXvfb(server);
        if (display.empty()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        Child korva({app.string(), "--data", (dir / "data").string(), "--settings", (dir / "settings.json").string(),
                     "--log", (dir / "korva.log").string()},
                    {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                     "MESA_SHADER_CACHE_DIR=" + (fs::path(KORVA_BINARY_DIR) / "mesa-cache").string()});
        // The start-up check finds no network and goes to the home menu;
        // after that nothing changes on screen.
        std::this_thread::sleep_for(4s);
        auto before = cpuSeconds(korva.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(5s);
        auto after = cpuSeconds(korva.pid());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!before || !after || !korva.running()) {
            state.SkipWithError("the window did not stay up; see bench-output/display/korva.log");
            return;
        }
        share = 100.0 * (*after - *before) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = share;
    state.counters["one_core_percent"] = 100.0;
}
BENCHMARK(BM_IdleWindowCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
