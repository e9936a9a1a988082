// The file functions through which the zip reader reads an archive: two read windows of 64 KiB
// over the file (one settles on the central directory, the other walks the entries' data), so
// that the reader's many small seeks and reads cost no system call while they stay inside them.
#pragma once

#include <minizip/ioapi.h>

namespace DraveneMIMEEngineCommon {

void FillOLMArchiveFileFunctions(zlib_filefunc64_def& functions);

}  // namespace DraveneMIMEEngineCommon
