// Two differently seeded FNV-1a hashes make a 128-bit digest: collisions are
// out of reach for the few hundred names a machine ever uses.
#include "core/name_digest.h"

#include <cstdint>
#include <cstdio>

namespace trsm::platform {
namespace {

uint64_t Fnv1a(std::string_view text, uint64_t seed) {
  uint64_t hash = seed;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::string NameDigest(std::string_view text) {
  char out[33];
  std::snprintf(out, sizeof out, "%016llx%016llx",
                static_cast<unsigned long long>(Fnv1a(text, 0xcbf29ce484222325ull)),
                static_cast<unsigned long long>(Fnv1a(text, 0x84222325cbf29ce4ull) ^ text.size()));
  return out;
}

}  // namespace trsm::platform
