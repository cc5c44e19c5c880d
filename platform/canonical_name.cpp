#include "platform/canonical_name.h"

#include <sodium.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/text.h"

namespace platform::text {

std::string canonical_name(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc_cf = icu::Normalizer2::getNFKCCasefoldInstance(status);
    // Only a broken ICU install lacks the data; ASCII case then still holds.
    if (U_FAILURE(status) || nfkc_cf == nullptr) return lower(name);
    const icu::UnicodeString typed =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    // Format characters go before the normalisation, so that what they
    // stood between composes as it would without them.
    icu::UnicodeString in;
    for (int32_t i = 0; i < typed.length(); i = typed.moveIndex32(i, 1)) {
        const UChar32 c = typed.char32At(i);
        if (u_charType(c) != U_FORMAT_CHAR) in.append(c);
    }
    const icu::UnicodeString out = nfkc_cf->normalize(in, status);
    if (U_FAILURE(status)) return lower(name);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::string canonical_name_key(std::string_view name) {
    std::string c = canonical_name(name);
    if (c.size() <= kMaxNameKeyBytes) return c;
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(c.data()), c.size(), nullptr, 0);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return "#" + std::string(hex);
}

}  // namespace platform::text
