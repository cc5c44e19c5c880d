/*
 * Derives GUID-shaped text from a kind and a name. FNV-1a hashes the kind, a separator byte and
 * the name into 64 bits. Two splitmix finalisations of that hash, one of it xored with a constant,
 * give the high and low halves. Version and variant bits are then set, and the result is printed
 * in braced uppercase hex, so equal inputs give equal text on every run.
 */
#include "platform/automation/guid.h"

#include <cstdint>
#include <cstdio>

namespace platform::automation {

namespace {

uint64_t fnv1a(std::string_view s, uint64_t h) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

uint64_t mix(uint64_t z) {  // splitmix64 finaliser
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

std::string derive_guid(std::string_view kind, std::string_view name) {
    uint64_t h = fnv1a(kind, 0xcbf29ce484222325ULL);
    // The separator keeps ("AB", "C") and ("A", "BC") from hashing alike.
    h = fnv1a("\x1f", h);
    h = fnv1a(name, h);
    uint64_t hi = mix(h), lo = mix(h ^ 0x9e3779b97f4a7c15ULL);
    // Version 5 and RFC 4122 variant bits, so the text reads as a name-based GUID.
    hi = (hi & ~0xF000ULL) | 0x5000ULL;
    lo = (lo & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}",
                  static_cast<unsigned>(hi >> 32), static_cast<unsigned>((hi >> 16) & 0xFFFF),
                  static_cast<unsigned>(hi & 0xFFFF), static_cast<unsigned>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

}  // namespace platform::automation
