// Global atoms: shared strings with reference counts, across processes.
#include "peer_process.h"

#include <gtest/gtest.h>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

// The size is passed apart from the buffer so tests can ask for less than its 512 bytes. A zero
// length shows as "<failed>".
std::string NameOf(ATOM atom, int size = 512) {
  char buffer[512];
  UINT length = GlobalGetAtomNameA(atom, buffer, size);
  return length ? std::string(buffer, length) : "<failed>";
}

TEST(Atoms, AddFindReadAndDeleteWithReferenceCounts) {
  ScopedMachine machine;
  const char* line = "LPT1:;Ulvar PX-03 Printer;My Printer";
  ATOM atom = GlobalAddAtomA(line);
  // String atoms lie at or above MAXINTATOM; the values below it are integer atoms.
  ASSERT_GE(atom, MAXINTATOM);
  EXPECT_EQ(GlobalAddAtomA("lpt1:;ULVAR PX-03 PRINTER;my printer"), atom);  // same atom, one more reference
  EXPECT_EQ(GlobalFindAtomA(line), atom);
  EXPECT_EQ(NameOf(atom), line);
  // A size of 5 leaves room for four characters and the terminator.
  EXPECT_EQ(NameOf(atom, 5), "LPT1");  // cut to the buffer

  // Two adds gave the atom two references. The first delete leaves it findable, and the second
  // removes it. A successful delete answers 0.
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA(line), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalFindAtomA(line), 0);
  EXPECT_EQ(GlobalDeleteAtom(atom), atom);  // failure answers the atom
  EXPECT_EQ(NameOf(atom), "<failed>");
}

TEST(Atoms, LimitsAndIntegerAtoms) {
  ScopedMachine machine;
  // 256 characters is refused, while 255, checked next, is accepted.
  EXPECT_EQ(GlobalAddAtomA(std::string(256, 'x').c_str()), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_NE(GlobalAddAtomA(std::string(255, 'x').c_str()), 0);
  // "#1057" names the integer atom 1057 itself, and deleting it answers 0 like a successful
  // delete.
  EXPECT_EQ(GlobalAddAtomA("#1057"), 1057);
  EXPECT_EQ(NameOf(1057), "#1057");
  EXPECT_EQ(GlobalDeleteAtom(1057), 0);
  EXPECT_EQ(GlobalAddAtomA(""), 0);
}

TEST(AtomsAcrossProcesses, AddedInOneReadAndDeletedInAnother) {
  ScopedMachine machine;
  {
    Peer adder(machine, "atom-add;handed over by the peer");
    // The peer ends inside the block, yet the atom it added is still found afterwards.
    ASSERT_EQ(adder.ExitCode(), 0u);
  }
  ATOM from_peer = GlobalFindAtomA("handed over by the peer");
  ASSERT_NE(from_peer, 0);
  EXPECT_EQ(GlobalDeleteAtom(from_peer), 0);

  ATOM mine = GlobalAddAtomA("LPT1: Ulvar PX-03 Printer");
  ASSERT_NE(mine, 0);
  // The peer gets the atom number and the text it must read under that number.
  Peer taker(machine, "atom-take;" + std::to_string(mine) + ";LPT1: Ulvar PX-03 Printer");
  EXPECT_EQ(taker.ExitCode(), 0u);  // read the same text and deleted it
  EXPECT_EQ(GlobalFindAtomA("LPT1: Ulvar PX-03 Printer"), 0);
}

}  // namespace
