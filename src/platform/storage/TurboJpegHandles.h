#pragma once
#include <turbojpeg.h>

namespace korva {

// TurboJPEG handles, one per thread and direction: making one costs an
// allocation and a libjpeg set-up, which shows on small pictures. Null when
// TurboJPEG could not make one.
tjhandle threadDecompressor();
tjhandle threadCompressor();

// A failed call can leave a handle inside a header, and every later call on
// it then fails as well: after a failure the thread's handle is made anew,
// so one broken picture does not spoil every picture after it.
void discardThreadDecompressor();
void discardThreadCompressor();

}  // namespace korva
