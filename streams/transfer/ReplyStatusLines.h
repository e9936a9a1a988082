// HTTP/1.0 status lines of the replies the loopback listener sends.
#pragma once

namespace DVTransfer {

// The line for one of 200, 201, 202, 204, 300, 301, 302, 304, 400, 401, 403, 404, 500, 501, 502
// and 503, ending in CR LF; null for any other status.
const char* ReplyStatusLine(int status);

}  // namespace DVTransfer
