// Gzip for text answers the browser accepts compressed. Pages repeat the
// same markup (rows, options, script), so they shrink to a fifth or less; a
// fast zlib level keeps the host's CPU per page where it was.
#pragma once

#include <string>
#include <string_view>

#include "host/http_message.h"

namespace host {

// zlib's levels 1 (fastest) to 9; 0 writes every answer as it is.
inline constexpr int kDefaultGzipLevel = 2;
// Below this a body is sent as it is: the gzip frame and the work are not
// worth the few bytes saved.
inline constexpr size_t kMinCompressedBody = 1024;

// True when an Accept-Encoding value lets the answer be gzip: "gzip" or
// "x-gzip" with a q-value above 0, or "*" above 0 where gzip is not named.
// Letter case and white space are ignored; a malformed q-value counts as 0.
[[nodiscard]] bool accepts_gzip(std::string_view accept_encoding);

// True for the types worth compressing: text, JSON, script, SVG; never the
// pictures and other already compressed types.
[[nodiscard]] bool compressible_type(std::string_view content_type);

// The body gzipped at level (1..9) into out (replaced); false when zlib
// failed (out is then unspecified).
[[nodiscard]] bool gzip_into(std::string_view body, int level, std::string& out);

// Compresses res in place for a request whose Accept-Encoding is
// accept_encoding: a compressible answer gets "Vary: Accept-Encoding"
// whatever is sent (caches must key on the header), and a gzip body with
// "Content-Encoding: gzip" when the browser accepts it, the body is at
// least kMinCompressedBody and not already encoded. An ETag the answer
// carries gets a "-gz" suffix, so that the two forms never share one.
// level 0 leaves res as it is.
void compress_answer(HttpResponse& res, std::string_view accept_encoding, int level);

}  // namespace host
