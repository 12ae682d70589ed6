#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace korva {

// Gives freed heap pages back to the system on a thread of its own.
// Walking every arena takes milliseconds (three of them on each scene switch
// of the start), which the new scene's first frame would otherwise wait
// for; nobody waits for the pages to go.
class HeapTrimmer {
public:
    HeapTrimmer();
    ~HeapTrimmer();
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;

    // Asks for a trim; asks made while one runs are served by one more.
    void request();
    // Trims finished so far.
    std::uint64_t finished() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool asked_ = false;
    bool stop_ = false;
    std::uint64_t finished_ = 0;
    std::thread thread_;
};

}  // namespace korva
