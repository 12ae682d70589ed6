/*
 * Keeps one decompressor and one compressor per thread in thread-local owners, so each is made on
 * a thread's first use and destroyed when that thread ends.
 */
#include "platform/storage/TurboJpegHandles.h"

#include <memory>

namespace korva {
namespace {

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

TjHandle& decompressorSlot() {
    thread_local TjHandle handle(tjInitDecompress());
    return handle;
}

TjHandle& compressorSlot() {
    thread_local TjHandle handle(tjInitCompress());
    return handle;
}

}  // namespace

tjhandle threadDecompressor() { return decompressorSlot().get(); }
tjhandle threadCompressor() { return compressorSlot().get(); }
// Destroys the old handle, so a pointer fetched earlier must be fetched again.
void discardThreadDecompressor() { decompressorSlot().reset(tjInitDecompress()); }
void discardThreadCompressor() { compressorSlot().reset(tjInitCompress()); }

}  // namespace korva
