// The status reply parser: field decoding as tables of texts and results,
// replies that are rejected whole, the buffer bounds, and the queries.
#include <reply/reply_keywords.h>
#include <reply/reply_parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace trsm::statcore;
using Items = std::vector<int16_t>;

// A reply buffer as the analysis builds it: big-endian length, text, NULs.
struct Reply {
  explicit Reply(const std::string& text) {
    length = text.size() + 2;
    bytes.fill(0);
    bytes[0] = static_cast<uint8_t>(length >> 8);
    bytes[1] = static_cast<uint8_t>(length);
    std::copy(text.begin(), text.end(), bytes.begin() + 2);
  }
  std::string Text() const { return std::string(bytes.begin() + 2, bytes.begin() + static_cast<long>(length)); }

  std::array<uint8_t, kReplyBufferBytes> bytes;
  size_t length;
};

int Parse(ReplyState& state, const std::string& text, bool skip_first_head = false) {
  Reply reply(text);
  return ParseReply(state, reply.bytes, reply.length, skip_first_head);
}

// The first `count` items of a list.
Items Head(const int16_t (&items)[kReplyListItems], size_t count) { return Items(items, items + count); }

bool AllZeroFrom(const int16_t (&items)[kReplyListItems], size_t first) {
  return std::all_of(items + first, items + kReplyListItems, [](int16_t item) { return item == 0; });
}

TEST(ReplyParser, ScalarFields) {
  struct Case {
    const char* text;
    int16_t pid, djs, dbs, cil, tnk;
  };
  // Each case starts from pid 0x7777, djs 7, dbs 7, cil 7, tnk 7.
  const Case cases[] = {
      {"PID:0012;DJS:PR;DBS:NO;", 0x212, 1, 0, 7, 7},
      {"PID:02,0A;", 0x30A, 7, 7, 7, 7},
      {"PID:xx05;", 0x105, 7, 7, 7, 7},
      {"PID:00,1F,99;", 0x21F, 7, 7, 7, 7},  // stops at the second comma
      {"PID:0;", 0x100, 7, 7, 7, 7},         // too short for a class or a page
      {"PID:00;", 0x200, 7, 7, 7, 7},
      {"PID:0000;PID:0012;", 0x212, 7, 7, 7, 7},  // the last occurrence wins
      {"DJS:OB;", 0x7777, 7, 7, 7, 7},             // OB keeps the field
      {"DJS:1F;DBS:UK;CIL:OF;TNK:AL;", 0x7777, 0x1F, -1, 2, 3},
      {"DJS:DM;DBS:TC;CIL:ON;TNK:UK;", 0x7777, 6, 6, 1, 0},
      {"DBS:123456;TNK:1fffF;CIL:G;", 0x7777, 7, 0, 0, -1},  // six digits, five digits, not a digit
  };
  for (const Case& c : cases) {
    ReplyState state;
    state.fields.pid = 0x7777;
    state.fields.djs = state.fields.dbs = state.fields.cil = state.fields.tnk = 7;
    ASSERT_EQ(Parse(state, c.text), 1) << c.text;
    EXPECT_EQ(state.fields.pid, c.pid) << c.text;
    EXPECT_EQ(state.fields.djs, c.djs) << c.text;
    EXPECT_EQ(state.fields.dbs, c.dbs) << c.text;
    EXPECT_EQ(state.fields.cil, c.cil) << c.text;
    EXPECT_EQ(state.fields.tnk, c.tnk) << c.text;
  }
}

TEST(ReplyParser, ListFields) {
  struct Case {
    const char* text;
    int16_t (ReplyFields::*list)[kReplyListItems];
    Items head;  // every later item is 0
    bool skip_first_head = false;
  };
  const Case cases[] = {
      {"DWS:1561,1562;", &ReplyFields::dws, {0x1561, 0x1562}},
      {"DWS:123456;", &ReplyFields::dws, {0}},
      {"DWS:/x,1561,/y,UK,NO,1562;", &ReplyFields::dws, {0x1561, -1, 0, 0x1562}},
      {"DWS:1561,;", &ReplyFields::dws, {0x1561}},
      {"DSC:5B00,OB,5B10;", &ReplyFields::dsc, {0x5B00, 0, 0x5B10}},
      {"DOC:1500,00,OF;", &ReplyFields::doc, {0x1500, 0, 1}},
      {"DOC:1601,0,UK,1611,0,DS,1612,0,NO;", &ReplyFields::doc, {0x1601, 0, -1, 0x1611, 0, 2, 0x1612, 0, 0}},
      {"DOC:OF,OF,1601;", &ReplyFields::doc, {0, 0, 0x1601}},  // keywords only at status positions
      {"LVR:00,W,00,N;", &ReplyFields::lvr, {0, 1, 0, 2}},
      {"LVR:W,U,7,X;", &ReplyFields::lvr, {0, 3, 0, 0}},
      {"CIR:K=55,C=56,M=85,Y=86;", &ReplyFields::cir, {4, 3, 5, 2, 6, 2, 7, 1}},
      {"CIR:LC=90,LM=0,Q=5,K=,K=1234;", &ReplyFields::cir, {8, 1, 9, 3, 0, 0, 4, 3, 4, 1}},
      {"CTK:BK,SET,CL,NO,XX,YY,NO,BK;", &ReplyFields::ctk, {1, 0x100, 2, 0x200, 0, 0, 0, 0}},
      {"CHD:NO,BK,PL,UK,NS;", &ReplyFields::chd, {1, 8, -32768, 0, 0x200}},
      {"CHD:NO,BK,PL;", &ReplyFields::chd, {8, -32768}, true},  // the first head dropped
      {"CHD:/0,NO,BK;", &ReplyFields::chd, {8}, true},          // a '/' item is not the first head
      {"SPS:K1,K2,3;OPT:ASF;", &ReplyFields::sps, {10, 11, 3}},
      {"SPS:K1;OPT:ASF,NO,2;", &ReplyFields::opt, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    ReplyState state;
    std::fill(std::begin(state.fields.*c.list), std::end(state.fields.*c.list), int16_t{9});
    ASSERT_EQ(Parse(state, c.text, c.skip_first_head), 1) << c.text;
    EXPECT_EQ(Head(state.fields.*c.list, c.head.size()), c.head) << c.text;
    EXPECT_TRUE(AllZeroFrom(state.fields.*c.list, c.head.size())) << c.text;
  }
}

TEST(ReplyParser, ListsKeepTheirFirstItemsOnly) {
  std::string dws = "DWS:";
  for (int i = 1; i <= 60; ++i) dws += std::to_string(1000 + i) + (i < 60 ? "," : ";");
  std::string cir = "CIR:";
  for (int i = 1; i <= 30; ++i) cir += "M=99" + std::string(i < 30 ? "," : ";");

  ReplyState state;
  ASSERT_EQ(Parse(state, dws + cir), 1);
  EXPECT_EQ(state.fields.dws[0], 0x1001);
  EXPECT_EQ(state.fields.dws[50], 0x1051);  // item 51 kept, items 52 to 60 not
  EXPECT_EQ(Head(state.fields.cir, 2), (Items{6, 1}));
  EXPECT_EQ(Head(state.fields.cir, 51).back(), 0);  // 25 colour pairs, position 50 stays 0
  EXPECT_EQ(state.fields.cir[49], 1);
}

TEST(ReplyParser, DocumentFlagFollowsTheLastDocLvrOrCirItem) {
  struct Case {
    const char* text;
    int32_t flag;
  };
  const Case cases[] = {
      {"DOC:1500,00,OF;", 1},
      {"DOC:1500,00,OF;LVR:00,W;", 0},
      {"DOC:1500,00,OF;CIR:K=50;", 0},
      {"DOC:1500,00,OF,1501,00,NO;", 0},
      {"DOC:1500,00,01;", 1},  // a status item that reads as 1 is OF
      {"DOC:1500,00,OF;PID:0012;DWS:1561;", 1},
  };
  for (const Case& c : cases) {
    ReplyState state;
    state.document_flag = 5;
    ASSERT_EQ(Parse(state, c.text), 1) << c.text;
    EXPECT_EQ(state.document_flag, c.flag) << c.text;
  }
  ReplyState state;  // no DOC, LVR or CIR item: the flag stays
  state.document_flag = 1;
  ASSERT_EQ(Parse(state, "PID:0012;"), 1);
  EXPECT_EQ(state.document_flag, 1);
}

TEST(ReplyParser, PresenceAndFieldsOfEarlierReplies) {
  ReplyState state;
  ASSERT_EQ(Parse(state, "DJS:PR;CIL:ON;DOC:1500,0,NO;CHD:NO;SPS:K1;OPT:NO;LVR:0,W;CTK:BK,SET;DWS:1561;"), 1);
  const ReplyPresence& p = state.present;
  EXPECT_TRUE(p.djs && p.cil && p.doc && p.chd && p.sps && p.opt && p.lvr && p.ctk);

  ReplyState partial;
  ASSERT_EQ(Parse(partial, "DBS:CL;TNK:BK;DWS:1561;DSC:5B00;CIR:K=10;"), 1);
  const ReplyPresence& q = partial.present;
  EXPECT_FALSE(q.djs || q.cil || q.doc || q.chd || q.sps || q.opt || q.lvr || q.ctk);

  // A later reply without DWS leaves it as it was.
  ASSERT_EQ(Parse(partial, "PID:0012;"), 1);
  EXPECT_EQ(partial.fields.dws[0], 0x1561);
  EXPECT_EQ(partial.fields.dbs, 2);
}

TEST(ReplyParser, RejectedRepliesDecodeNothing) {
  struct Case {
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"PID:0012;AB:1;", 0},          // a two-letter key rejects the whole reply
      {"PIDX:0012;", 0},              // so does a four-letter one
      {"PID:0012;DJS:PR", 0},         // a known key without its ';'
      {"XYZ:1;PID:0000;", 1},         // unknown keys are passed over
      {"HCU:1,2;REG:3;", 0},          // only unknown keys: nothing found
      {"PID:0012;HCU:12", 1},         // an unknown key without ';' ends the text
      {"", 0},
      {"no fields here", 0},
      {"PID:0012;trailing words", 1},  // no ':' after the last field ends the scan
  };
  for (const Case& c : cases) {
    ReplyState state;
    state.fields.pid = 0x7777;
    EXPECT_EQ(Parse(state, c.text), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(state.fields.pid, 0x7777) << c.text;
    }
  }
}

TEST(ReplyParser, WorksInPlaceAndInsideTheLength) {
  Reply reply("PID:0012;HCU:1;DJS:PR;");
  ReplyState state;
  ASSERT_EQ(ParseReply(state, reply.bytes, reply.length, false), 1);
  EXPECT_EQ(reply.Text(), std::string("PID:0012\0HCU:1;DJS:PR\0", 22));  // only known fields' ';' become NUL

  // The ';' after the length is not part of the reply: the field has none.
  Reply cut("PID:0012;");
  cut.length -= 1;
  EXPECT_EQ(ParseReply(state, cut.bytes, cut.length, false), 0);
  EXPECT_EQ(cut.bytes[cut.length], ';');

  // A length beyond the buffer, or too short to hold the length word.
  std::array<uint8_t, 8> small{};
  EXPECT_EQ(ParseReply(state, small, 9, false), 0);
  EXPECT_EQ(ParseReply(state, small, 1, false), 0);
  // A value may run to the very end of the buffer.
  std::array<uint8_t, 11> exact = {0, 11, 'P', 'I', 'D', ':', '0', '0', '1', '2', ';'};
  state.fields.pid = 0;
  EXPECT_EQ(ParseReply(state, exact, exact.size(), false), 1);
  EXPECT_EQ(state.fields.pid, 0x212);
}

TEST(ReplyParser, Queries) {
  ReplyState state;
  ASSERT_EQ(Parse(state,
                  "DSC:5B00,UK;DWS:1561,0,1562;DOC:1500,0,OF,1601,0,1700,1602,0,0,1603,0,1234;"
                  "LVR:0,W,0,0,0,N;DBS:UK;CIL:ON;TNK:AL;DJS:DM;"),
            1);
  const ReplyFields& f = state.fields;
  struct Case {
    const char* what;
    bool actual;
    bool expected;
  };
  const Case cases[] = {
      {"DscHas(0): item 0 is not 0", DscHas(f, 0), false},
      {"DscHas(0xFF): DSC has an item", DscHas(f, 0xFF), true},
      {"DscHas(0x5B00)", DscHas(f, 0x5B00), true},
      {"DscHas(UK) matches -1", DscHas(f, kUnknownItem), true},
      {"DwsHas(0x1561)", DwsHas(f, 0x1561), true},
      {"DwsHas(0x1562): after the first 0", DwsHas(f, 0x1562), false},
      {"DocStatusHas(1): OF", DocStatusHas(f, 1), true},
      {"DocStatusHas(0x1700)", DocStatusHas(f, 0x1700), true},
      {"DocStatusHas(0x1234): after the first 0 status item", DocStatusHas(f, 0x1234), false},
      {"DocStatusHas(0): first status item not 0", DocStatusHas(f, 0), false},
      {"DocStatusHas(0x1601): a code, not a status", DocStatusHas(f, 0x1601), false},
      {"DocCodeHas(0x1603): codes are read past any 0", DocCodeHas(f, 0x1603), true},
      {"DocCodeHas(1): a status, not a code", DocCodeHas(f, 1), false},
      {"LvrHas(1): W", LvrHas(f, 1), true},
      {"LvrHas(2): after the first 0 status item", LvrHas(f, 2), false},
      {"DbsIs(UK)", DbsIs(f, kUnknownItem), true},
      {"CilIs(1)", CilIs(f, 1), true},
      {"TnkIs(3)", TnkIs(f, 3), true},
      {"TnkIs(2)", TnkIs(f, 2), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
  EXPECT_EQ(DjsValue(f), 6);

  ReplyFields empty;
  EXPECT_TRUE(DscHas(empty, 0));
  EXPECT_FALSE(DscHas(empty, 0xFF));
  EXPECT_TRUE(DocStatusHas(empty, 0));
  EXPECT_TRUE(DocCodeHas(empty, 0));
  empty.djs = 7;
  EXPECT_EQ(DjsValue(empty), 0);
  empty.djs = -1;
  EXPECT_EQ(DjsValue(empty), 0);

  // A list full to its last item answers as at its end.
  ReplyFields full;
  std::fill(std::begin(full.dws), std::end(full.dws), int16_t{0x1500});
  EXPECT_TRUE(DwsHas(full, 0x1500));
  EXPECT_FALSE(DwsHas(full, 0x1501));
}

TEST(ReplyKeywords, ChdTableOrder) {
  std::string order;
  for (const ReplyKeyword& keyword : ChdKeywords()) order += std::string(keyword.text) + " ";
  EXPECT_EQ(order, "NO NS SC CL LD BK VC VL PL MY MM MC MR MG MB UK ");
}

}  // namespace
