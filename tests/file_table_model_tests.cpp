// Long random sequences of scratch-file operations against a byte-for-byte model, with
// random extended-memory sizes and refused growths that force spills at any moment.
// VGA_MODEL_OPERATIONS sets the number of operations per run (a longer run on request);
// VGA_MODEL_SEED the first seed (default 1; each seed drives 400 operations), so that a
// long run can cover new ground and a failure's seed (in its trace) can be run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/hosted/fault_injection.h"
#include "platform/hosted/xms_host.h"
#include "resfile/file_table.h"
#include "tests/test_support.h"

namespace {

// Drives one file table and a plain in-memory model with the same random opens, writes, reads,
// seeks and closes, and stops at the first difference. The seed fixes the sequence, the memory
// size and the refused growths, so a run can be repeated. Each seed gets a new folder, table and
// model. The model follows two sets of rules, chosen by whether the slot is in extended memory
// before the operation, because reads and seeks near the end differ between memory and disk.
struct ModelFile {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

uint64_t OperationsPerRun() {
  const char* env = std::getenv("VGA_MODEL_OPERATIONS");
  // The default of 4000 makes ten seeds of 400 steps. Text that is not a number gives 0, so no
  // step runs and the final check on spills fails.
  return env ? std::strtoull(env, nullptr, 10) : 4000;
}

uint32_t FirstSeed() {
  const char* env = std::getenv("VGA_MODEL_SEED");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 1;
}

// The generator is passed by reference and advances once per lower-case letter, so changing a
// name's length changes everything drawn after it.
std::string RandomCase(std::string name, std::mt19937& rng) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 'a' + 'A');
  return name;
}

TEST(FileTableModel, ScratchFilesMatchTheModelByteForByte) {
  EnsureProgramStarted();
  const uint64_t operations = OperationsPerRun();
  const char* names[] = {"alpha.tmp", "beta.tmp", "gamma.tmp"};
  FarPtr buffer = platform::FarAlloc(65536);
  ASSERT_FALSE(FarIsNull(buffer));
  uint64_t done = 0, spills = 0;
  const uint32_t first = FirstSeed();
  uint32_t seed = first;
  for (; done < operations; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    TempDir dir;
    fault::Reset();
    // Between 1 and 600 KB with 48 handles; small sizes make growth fail without any injected
    // fault. This must come before DetectXms looks for the driver.
    platform::HostXmsConfigure(true, 1 + rng() % 600, 48);
    ScopedFileTable table;
    table->DetectXms();
    std::map<std::string, ModelFile> model;
    std::map<std::string, int16_t> slotOf;
    for (int step = 0; step < 400 && done < operations; ++step, ++done) {
      std::string name = names[rng() % 3];
      // A name's first use has to be an open. Later, about one step in ten reopens it in another
      // mix of cases, which must give the same slot, rewound, with its bytes kept.
      if (!slotOf.count(name) || rng() % 10 == 0) {
        int16_t s = table->Open(FarName(dir.File(RandomCase(name, rng))), ScratchMode);
        ASSERT_GE(s, 0);
        if (slotOf.count(name)) {
          ASSERT_EQ(s, slotOf[name]);
        }
        slotOf[name] = s;
        model[name].position = 0;
        continue;
      }
      int16_t s = slotOf[name];
      ModelFile& m = model[name];
      FileSlot& slot = table->slots[s];
      // Taken before the operation, since a write can move the slot to disk; the reference to the
      // slot then shows the change.
      bool inXms = slot.inXms == 1;
      int64_t size = static_cast<int64_t>(m.bytes.size());
      switch (rng() % 4) {
        case 0: {  // write
          static const uint16_t sizes[] = {0, 1, 2, 3, 511, 1024, 1025, 4097, 30001, 65534};
          uint16_t count = rng() % 2 ? sizes[rng() % 10] : static_cast<uint16_t>(rng() % 3000);
          for (uint16_t i = 0; i < count; ++i)
            FarSet8(FarAdd(buffer, i), static_cast<uint8_t>(rng()));
          if (rng() % 4 == 0) fault::FailCall(fault::Point::XmsReallocate, 1);
          int16_t r = table->Write(s, buffer, count);
          // A write that needed no growth leaves the failure armed, so it is cleared here before
          // it can hit a later step.
          fault::FailCall(fault::Point::XmsReallocate, 0);
          // A count of 65534 comes back as -2 in 16 signed bits, so the comparison is unsigned.
          ASSERT_EQ(static_cast<uint16_t>(r), count);
          if (inXms && slot.inXms != 1) ++spills;
          int64_t end = m.position + count;
          // On disk the position may lie past the end: with size 10, position 12 and 3 bytes
          // written, the size becomes 15 and bytes 10 and 11 are 0. An empty write does not extend
          // the file.
          if (count > 0 && end > size) m.bytes.resize(static_cast<size_t>(end), 0);
          for (uint16_t i = 0; i < count; ++i)
            m.bytes[static_cast<size_t>(m.position + i)] = FarGet8(FarAdd(buffer, i));
          m.position = end;
          break;
        }
        case 1: {  // read
          uint16_t count = static_cast<uint16_t>(rng() % 2 ? rng() % 3000 : rng() % 65535);
          int16_t r = table->Read(s, buffer, count);
          int64_t expected;
          if (inXms) {
            // With 100 bytes and position 95, a read of 10 is refused in memory but gives 5 on
            // disk.
            expected = m.position + count <= size ? count : -1;
          } else {
            expected = std::max<int64_t>(0, std::min<int64_t>(count, size - m.position));
          }
          // Counts stop at 65534, so -1 can only mean refusal.
          ASSERT_EQ(r == -1 ? -1 : int64_t{static_cast<uint16_t>(r)}, expected);
          for (int64_t i = 0; i < expected; ++i)
            ASSERT_EQ(FarGet8(FarAdd(buffer, static_cast<uint16_t>(i))),
                      m.bytes[static_cast<size_t>(m.position + i)]);
          if (expected > 0) m.position += expected;
          break;
        }
        case 2: {  // seek
          int16_t origin = static_cast<int16_t>(rng() % 3);
          // With size 10 this gives 0 to 12, or -5 to 7 from the current position, so targets fall
          // on both sides of the limits.
          int32_t offset = static_cast<int32_t>(rng() % (size + 3)) - (origin == 1 ? size / 2 : 0);
          int64_t target;
          if (inXms) {
            // Origin 2 counts back from the last byte: size 10 and offset 3 give 6 in memory, but
            // 13 on disk.
            target = origin == 0 ? offset : origin == 1 ? m.position + offset : size - 1 - offset;
            if (target < 0 || target > size - 1) target = -1;
          } else {
            target = origin == 0 ? offset : origin == 1 ? m.position + offset : size + offset;
            if (target < 0) target = -1;
          }
          ASSERT_EQ(table->Seek(s, offset, origin), target);
          if (target >= 0) m.position = target;
          break;
        }
        case 3:  // close: a scratch file stays open
          ASSERT_EQ(table->Close(s), 1);
          break;
      }
      ASSERT_EQ(table->Length(s), static_cast<int32_t>(m.bytes.size()));
    }
    // Called by hand so that the deleted files and freed blocks can be checked while the folder
    // still exists.
    table->~FileTable();
    for (const char* n : names) ASSERT_FALSE(FileExists(dir.File(n)));
    ASSERT_EQ(platform::HostXmsBlocksInUse(), 0u);
  }
  platform::FarFree(buffer);
  fault::Reset();
  std::printf("model run: seeds %u to %u (VGA_MODEL_SEED=%u), %llu operations, %llu spills\n",
              first, seed - 1, first, static_cast<unsigned long long>(done),
              static_cast<unsigned long long>(spills));
  // A run without a spill would leave the move to disk untested, so it counts as a failure.
  EXPECT_GT(spills, 0u);
}

}  // namespace
