// The status reply parser of the analysis: a printer's status text (fields
// of a three-letter key, a colon, a value and a semicolon, for example
// "PID:0012;DJS:PR;DBS:NO;") decoded into the fixed ReplyFields, and the
// queries through which the rules, the analysis and the dialogs read it.
//
// The parse works in place on the reply buffer: a 16-bit big-endian length
// that counts itself and the text, then the text, NUL-padded, at most 514
// bytes. It allocates nothing and never reads or writes outside the buffer
// and the length it is given, whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trsm::statcore {

inline constexpr size_t kReplyBufferBytes = 514;
inline constexpr int kReplyListItems = 51;
// A query value of 0xFFFF matches the item -1 that the keyword UK gives.
inline constexpr uint16_t kUnknownItem = 0xFFFF;

// The decoded reply, all items 16-bit signed. A list ends at its first 0
// item and the items after it are 0 (DOC, LVR, CIR and CTK interleave two
// kinds of items, so their 0 items may be inside).
struct ReplyFields {
  int16_t pid = 0;  // class 0x100, 0x200 or 0x300 ORed with the page counter
  int16_t djs = 0;
  int16_t dbs = 0;
  int16_t cil = 0;
  int16_t tnk = 0;
  int16_t chd[kReplyListItems]{};
  int16_t dws[kReplyListItems]{};
  int16_t doc[kReplyListItems]{};  // code, item, status; code, item, status; ...
  int16_t dsc[kReplyListItems]{};
  int16_t sps[kReplyListItems]{};
  int16_t opt[kReplyListItems]{};
  int16_t lvr[kReplyListItems]{};  // 0 at even positions, the lever status at odd ones
  int16_t cir[kReplyListItems]{};  // pairs of colour and level
  int16_t ctk[kReplyListItems]{};  // pairs of cartridge and state
};

// Which fields a parse has decoded; the parse only ever sets them.
struct ReplyPresence {
  bool doc = false;
  bool chd = false;
  bool sps = false;
  bool opt = false;
  bool lvr = false;
  bool cil = false;
  bool djs = false;
  bool ctk = false;
};

// What a parse updates in the live analysis state. Fields absent from a
// reply keep the values they had.
struct ReplyState {
  ReplyFields fields;
  ReplyPresence present;
  // Cleared at the start of every DOC, LVR and CIR item and set by a DOC
  // status item that decodes to 1 (OF): after a parse it is 1 only when the
  // last of those items was such a status item.
  int32_t document_flag = 0;
};

// Parses buffer[2, length) and decodes it into `state`. Answers 1 when the
// text was accepted and held at least one known field, else 0 (a key that
// is not 3 characters long, or a known key whose value has no ';', rejects
// the whole reply and nothing is decoded). Each ';' that ends a known
// field's value becomes a NUL. A length beyond the buffer answers 0.
// `skip_first_head` is the model's skipFirstHead switch (flags bit 8): the
// first CHD item is then dropped.
int ParseReply(ReplyState& state, std::span<uint8_t> buffer, size_t length, bool skip_first_head);

// Queries over the decoded fields; values compare as 16-bit.
// DSC: 0 asks whether item 0 is 0, 0xFF whether any item is there, any other
// value whether an item before the first 0 equals it.
bool DscHas(const ReplyFields& fields, uint16_t value);
// Whether a DWS item before the first 0 equals `value`.
bool DwsHas(const ReplyFields& fields, uint16_t value);
// DOC status items are those at positions 2, 5, 8, ...: 0 asks whether the
// first one is 0, any other value whether one before the first 0 equals it.
bool DocStatusHas(const ReplyFields& fields, uint16_t value);
// Whether any DOC item at positions 0, 3, 6, ... (all of them) equals `value`.
bool DocCodeHas(const ReplyFields& fields, uint16_t value);
// Whether an LVR status item (odd positions) before the first 0 one equals `value`.
bool LvrHas(const ReplyFields& fields, uint16_t value);
bool DbsIs(const ReplyFields& fields, uint16_t value);
bool CilIs(const ReplyFields& fields, uint16_t value);
bool TnkIs(const ReplyFields& fields, uint16_t value);
// DJS when it is 1 to 6, else 0.
int DjsValue(const ReplyFields& fields);

}  // namespace trsm::statcore
