/*
 * Decides whether an answer is gzipped, and does it. accepts_gzip and weight_of read
 * Accept-Encoding and its q-values, and compressible_type filters on Content-Type. gzip_into runs
 * a zlib stream kept per worker thread and per level. compress_answer chains these: it adds Vary,
 * swaps in the compressed body, sets Content-Encoding and marks ETags. The thread_local deflaters
 * and buffer let each worker reuse its memory between answers without sharing it with another
 * thread.
 */
#include "host/compression.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "platform/text.h"

namespace host {

namespace {

using platform::text::iequals;
using platform::text::trim;

// A qvalue ("0", "0.5", "1.000") in thousandths; nullopt when malformed.
std::optional<int> qvalue(std::string_view s) {
    // Only a leading 0 or 1 is accepted, so the whole part is at most 1000 thousandths.
    if (s.empty() || (s[0] != '0' && s[0] != '1')) return std::nullopt;
    int value = (s[0] - '0') * 1000;
    if (s.size() == 1) return value;
    // At most three decimals are allowed: "0.125" has five characters, while "0.1250" is rejected.
    // For example, "0.5" gives 0 + 5*100 = 500.
    if (s[1] != '.' || s.size() > 5) return std::nullopt;
    int scale = 100;
    for (char c : s.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        value += (c - '0') * scale;
        scale /= 10;
    }
    // Rejects values that pass the digit check but exceed 1, such as "1.5", which gives 1000 + 500
    // = 1500.
    return value <= 1000 ? std::optional<int>(value) : std::nullopt;
}

// The weight of one element ("gzip;q=0.5"): its q parameter, 1000 without
// one; other parameters are ignored.
int weight_of(std::string_view params) {
    int q = 1000;
    while (!params.empty()) {
        const size_t semi = params.find(';');
        const std::string_view p = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        const size_t eq = p.find('=');
        // Parameters without "=", or with a name other than q, are skipped. A later q overrides an
        // earlier one.
        if (eq == std::string_view::npos || !iequals(trim(p.substr(0, eq)), "q")) continue;
        // A malformed q becomes 0, which refuses that coding.
        q = qvalue(trim(p.substr(eq + 1))).value_or(0);
    }
    return q;
}

// One deflate stream per worker and level, reset for each answer: zlib's
// state (some 270 KB) is not allocated per page.
class Deflater {
public:
    explicit Deflater(int level) {
        // windowBits 15+16 makes zlib write a gzip header and trailer instead of a zlib wrapper.
        // If init fails, ok_ stays false and every run returns false.
        ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The gzip member of in, written into out; false on a zlib failure.
    bool run(std::string_view in, std::string& out) {
        if (!ok_ || deflateReset(&z_) != Z_OK) return false;
        // deflateBound is the largest output the input can produce, so a single deflate call with
        // Z_FINISH must end the stream. Any other result is treated as failure.
        out.resize(deflateBound(&z_, static_cast<uLong>(in.size())));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
        // total_out counts from the reset at the start of run, so it is exactly this body's
        // compressed length.
        out.resize(z_.total_out);
        return true;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
    std::optional<int> gzip, any;
    std::string_view rest = accept_encoding;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view element = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t semi = element.find(';');
        const std::string_view coding = trim(element.substr(0, semi));
        // An element without parameters weighs 1000.
        const int q = semi == std::string_view::npos ? 1000 : weight_of(element.substr(semi + 1));
        // The highest q among "gzip" and "x-gzip" counts, while "*" keeps the value of its last
        // occurrence.
        if (iequals(coding, "gzip") || iequals(coding, "x-gzip"))
            gzip = std::max(gzip.value_or(0), q);
        else if (coding == "*")
            any = q;
    }
    // A named gzip decides on its own, whatever "*" says. So "gzip;q=0, *" refuses gzip, and
    // "*;q=0.5" alone accepts it.
    if (gzip) return *gzip > 0;
    return any.value_or(0) > 0;
}

bool compressible_type(std::string_view content_type) {
    // Parameters are cut off before the comparison: "text/html; charset=utf-8" is compared as
    // "text/html".
    const std::string_view type = trim(content_type.substr(0, content_type.find(';')));
    if (type.size() >= 5 && iequals(type.substr(0, 5), "text/")) return true;
    for (std::string_view t : {"application/json", "application/javascript", "image/svg+xml"})
        if (iequals(type, t)) return true;
    return false;
}

bool gzip_into(std::string_view body, int level, std::string& out) {
    // The size bound keeps in.size() within range of the uInt casts in run.
    if (level < 1 || level > 9 || body.size() > 0x7fffffffu) return false;
    // Slot 0 is never used. Each level from 1 to 9 gets its own deflater per thread, built on
    // first use, so changing the level never reinitialises another level's stream.
    thread_local std::optional<Deflater> deflaters[10];
    std::optional<Deflater>& d = deflaters[level];
    if (!d) d.emplace(level);
    return d->run(body, out);
}

void compress_answer(HttpResponse& res, std::string_view accept_encoding, int level) {
    if (level <= 0 || !compressible_type(res.header("Content-Type"))) return;
    res.set_header("Vary", "Accept-Encoding");
    if (res.body.size() < kMinCompressedBody || !res.header("Content-Encoding").empty() ||
        !accepts_gzip(accept_encoding))
        return;
    // The worker keeps both buffers: each answer swaps them, no allocation.
    thread_local std::string packed;
    if (!gzip_into(res.body, level, packed)) return;
    // After the swap, packed holds the uncompressed body's buffer, which is kept for this worker's
    // next answer.
    res.body.swap(packed);
    // As the worker's answer: a very large page's memory goes back.
    if (packed.capacity() > (size_t{4} << 20)) std::string().swap(packed);
    res.set_header("Content-Encoding", "gzip");
    // Only ETags ending in a quote are marked: "\"abc\"" becomes "\"abc-gz\"", and a weak
    // "W/\"abc\"" becomes "W/\"abc-gz\"".
    for (auto& [k, v] : res.headers)
        if (iequals(k, "ETag") && v.ends_with('"')) v.insert(v.size() - 1, "-gz");
}

}  // namespace host
