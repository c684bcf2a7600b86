// The result cache of a table slot and the key that addresses it.
//
// A key packs red, green and blue by the context's key layout (shift
// amounts in bytes 3, 2 and 1); its 12-bit hash picks one entry directly,
// and a colour whose key differs simply replaces the entry's occupant.
#pragma once

#include "cmatch_internal.h"

namespace cmatch {

struct KeyShifts {
  uint32_t red;
  uint32_t green;
  uint32_t blue;
};

inline KeyShifts KeyShiftsOf(uint32_t key_layout) {
  return {key_layout >> 24, (key_layout >> 16) & 0xFF, (key_layout >> 8) & 0xFF};
}

inline uint32_t PackKey(const KeyShifts& shifts, uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t{red} << shifts.red | uint32_t{green} << shifts.green | uint32_t{blue} << shifts.blue;
}

// With the default layout: the low four bits of green, blue and red, in
// that order from the top.
inline uint32_t CacheIndex(uint32_t key) { return (((key << 4) | (key >> 20)) & 0xF0) | ((key >> 8) & 0xF0F); }

// One entry of the four-channel form: key word, result word.
struct FourChannelEntry {
  uint32_t* words;
  uint32_t key() const { return words[0]; }
  uint32_t result() const { return words[1]; }
  void Store(uint32_t new_key, uint32_t result) {
    words[0] = new_key;
    words[1] = result;
  }
};

// One entry of the eight-byte form: key word, channels 0-3, channels 4-6.
struct EightByteEntry {
  uint32_t* words;
  uint32_t key() const { return words[0]; }
  uint64_t result() const { return uint64_t{words[1]} | uint64_t{words[2]} << 32; }
  void Store(uint32_t new_key, uint64_t result) {
    words[0] = new_key;
    words[1] = static_cast<uint32_t>(result);
    words[2] = static_cast<uint32_t>(result >> 32);
  }
};

// Looks up the entry of a key and remembers its index in the cache header.
inline FourChannelEntry ProbeFourChannel(ColourCache& cache, uint32_t key) {
  uint32_t index = CacheIndex(key);
  cache.last_index = static_cast<uint16_t>(index);
  return {cache.words() + 2 * index};
}

inline EightByteEntry ProbeEightByte(ColourCache& cache, uint32_t key) {
  uint32_t index = CacheIndex(key);
  cache.last_index = static_cast<uint16_t>(index);
  return {cache.words() + 3 * index};
}

}  // namespace cmatch
