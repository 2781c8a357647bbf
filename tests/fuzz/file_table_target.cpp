// Sequences of file-table operations checked against a model of the files on disk, the
// slots and the host's XMS driver.
//
// Input: byte 0 sets up the driver (bit 0: present; bits 2-4: its size in KB, from
// capacities[]; bits 5-6: its handles, from handleCounts[]) and bit 1 allows "chaos";
// byte 1 says which of the four names exist on disk at the start (bit i for name i), each
// then with a 16-bit length (14 bits used) and a fill byte. Then operations, each an
// opcode byte (value % 8) and its arguments:
//   0 Open     name (bits 0-2 % 5: one of four names, or one too long to keep; bits 3-7:
//              letter case), mode (% 8 from modes[]; bit 7: the driver refuses the block)
//   1, 7 Write slot, count, fill byte, flags (bit 0: the driver refuses to grow the block)
//   2 Read     slot, count
//   3 Seek     slot, origin (% 4: 3 is not an origin), offset
//   4 Close    slot
//   5 Length   slot
//   6 Chaos    fault point (% 4: XMS move, XMS free, far allocation, file delete) and N
//              (1-3): the N-th call from now fails, which raises error code 1 or 3. The
//              raise is noted and returns, and from here on the model is not consulted:
//              what the rest of the sequence does is checked by the sanitizers and far
//              pointers only. Ignored unless byte 0 allows it.
// A slot argument picks one of the slots the model holds open (values below 0xF0), or a
// number of its own: free slots and numbers outside 0-49. A count is one of counts[]
// (bit 7 clear) or the next 16 bits.
//
// After every operation the result, which slots are open, how each is held (XMS or disk),
// each one's length, and the driver's free memory and blocks in use must match the model;
// a read must deliver the model's bytes and nothing more. At the end every other slot is
// closed and the table torn down; then no XMS block and no DOS file handle may be left,
// and the folder must hold exactly the files of the model, byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/far.h"
#include "platform/hosted/fault_injection.h"
#include "platform/hosted/xms_host.h"
#include "resfile/file_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

using fuzz::Fail;

constexpr uint32_t capacities[] = {1, 2, 3, 5, 16, 64, 600, 4096};
constexpr uint16_t handleCounts[] = {1, 2, 5, 48};
const char* const names[] = {"alpha.tmp", "beta.tmp", "gamma.dat", "delta.dat"};
constexpr int NameCount = 4;
constexpr int16_t modes[] = {ScratchMode,
                             ReadOnlyBinary,
                             static_cast<int16_t>(0x8004),
                             static_cast<int16_t>(0x8104),
                             static_cast<int16_t>(0x8102),
                             static_cast<int16_t>(0x8000),
                             0x0001,
                             static_cast<int16_t>(0x8101)};
constexpr uint16_t counts[] = {0,     1,    2,    3,    7,    511,   512,   1023,
                               1024,  1025, 2047, 2048, 3071, 4097,  30001, 65534,
                               65535, 1022, 1026, 100,  5,    64512, 64513, 0};
constexpr int16_t specialSlots[] = {-1, 50, -32768, 32767, 49, 0, 25, 1, 48, 51, -2, 100};
constexpr int MaxOperations = 3000;
constexpr int64_t MostDiskPosition = 1 << 20;
// DOS handles as the host numbers them (platform/hosted/files.cpp).
constexpr int16_t FirstDosHandle = 5, DosHandleCount = 100;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<uint8_t> Fill(size_t n, uint8_t seed) {
  const uint8_t* pattern = fuzz::Pattern(seed);
  return std::vector<uint8_t>(pattern, pattern + n);
}

FarPtr Far(std::vector<uint8_t>& v) {
  return FarFromNear(v.data(), static_cast<uint16_t>(v.size()));
}

// --- The model ---------------------------------------------------------------------------

enum class Kind { Free, Disk, XmsLoaded, XmsScratch, DiskScratch };

struct ModelSlot {
  Kind kind = Kind::Free;
  std::string key;  // the file name in lower case: the disk file, or the scratch file's name
  int16_t mode = 0;
  int64_t position = 0;
  std::vector<uint8_t> bytes;              // the contents of an XMS-backed slot
  bool canRead = false, canWrite = false;  // the DOS handle's access (disk-backed)

  bool InXms() const { return kind == Kind::XmsLoaded || kind == Kind::XmsScratch; }
  bool Scratch() const { return kind == Kind::XmsScratch || kind == Kind::DiskScratch; }
  uint32_t Kb() const { return static_cast<uint32_t>(bytes.size() / 1024 + 1); }
};

struct Model {
  bool present = false;
  uint32_t freeKb = 0;
  uint32_t handles = 0;
  uint32_t used = 0;
  std::map<std::string, std::vector<uint8_t>> disk;
  ModelSlot slots[SlotCount];

  bool Allocate(uint32_t kb, bool refused) {
    if (!present || refused || used >= handles || kb > freeKb) return false;
    ++used;
    freeKb -= kb;
    return true;
  }
  bool Reallocate(uint32_t oldKb, uint32_t newKb, bool refused) {
    if (refused || newKb > 0xFFFF) return false;
    if (newKb > oldKb) {
      if (newKb - oldKb > freeKb) return false;
      freeKb -= newKb - oldKb;
    }
    return true;
  }
  void Free(uint32_t kb) {
    --used;
    freeKb += kb;
  }
  int64_t Length(const ModelSlot& s) const {
    return s.InXms() ? static_cast<int64_t>(s.bytes.size())
                     : static_cast<int64_t>(disk.at(s.key).size());
  }

  int16_t Open(const std::string& file, size_t fullLength, int16_t mode, bool refused) {
    if (fullLength >= NameCapacity) return -1;
    const std::string key = Lower(file);
    for (int16_t i = 0; i < SlotCount; ++i) {
      if (slots[i].Scratch() && slots[i].key == key) {
        slots[i].position = 0;
        return i;
      }
    }
    int16_t slot = -1;
    for (int16_t i = 0; i < SlotCount && slot < 0; ++i)
      if (slots[i].kind == Kind::Free) slot = i;
    if (slot < 0) return -1;
    ModelSlot& s = slots[slot];
    s = ModelSlot();
    s.key = key;
    s.mode = mode;
    if (mode == ScratchMode) {
      if (Allocate(1, refused)) {
        s.kind = Kind::XmsScratch;
      } else {
        disk.emplace(key, std::vector<uint8_t>());  // an existing file keeps its bytes
        s.kind = Kind::DiskScratch;
        s.canRead = s.canWrite = true;
      }
      return slot;
    }
    const bool exists = disk.count(key) != 0;
    if (!exists && (mode & dos::ModeCreate) == 0) return -1;
    if (!exists) {
      disk[key];
      s.canRead = s.canWrite = true;  // a created file's handle reads and writes
    } else {
      const int access = mode & 0x000F;
      s.canRead = access != dos::ModeWriteOnly;
      s.canWrite = access == dos::ModeWriteOnly || access == dos::ModeReadWrite;
    }
    s.kind = Kind::Disk;
    if ((mode & 0x000F) == dos::ModeReadOnly) {
      const std::vector<uint8_t>& contents = disk[key];
      if (Allocate(static_cast<uint32_t>(contents.size() / 1024 + 1), refused)) {
        s.kind = Kind::XmsLoaded;
        s.bytes = contents;
      }
    }
    return slot;
  }

  int16_t Close(ModelSlot& s) {
    if (s.Scratch()) return 1;
    if (s.InXms()) Free(s.Kb());
    s = ModelSlot();
    return 0;
  }

  int64_t Seek(ModelSlot& s, int32_t offset, int16_t origin) {
    const int64_t length = Length(s);
    int64_t target;
    if (s.InXms()) {
      switch (origin) {
        case 0:
          target = offset;
          break;
        case 1:
          target = s.position + offset;
          break;
        case 2:
          target = length - 1 - offset;
          break;
        default:
          return -1;
      }
      if (target < 0 || target > length - 1) return -1;
    } else {
      switch (origin) {
        case 0:
          target = offset;
          break;
        case 1:
          target = s.position + offset;
          break;
        case 2:
          target = length + offset;
          break;
        default:
          return -1;
      }
      if (target < 0 || target > INT32_MAX) return -1;
    }
    s.position = target;
    return target;
  }

  // The bytes delivered go to out; the result as the table gives it.
  int64_t Read(ModelSlot& s, uint16_t count, std::vector<uint8_t>* out) {
    out->clear();
    if (s.InXms()) {
      if (s.position + count > static_cast<int64_t>(s.bytes.size())) return -1;
      out->assign(s.bytes.begin() + s.position, s.bytes.begin() + s.position + count);
      s.position += count;
      return count;
    }
    // A count the DOS service transfers nothing for gives 0 before the handle's access counts.
    if (count == 0 || count == 0xFFFF) return 0;
    if (!s.canRead) return -1;
    const std::vector<uint8_t>& file = disk.at(s.key);
    const int64_t left = static_cast<int64_t>(file.size()) - s.position;
    if (left <= 0) return 0;  // at or beyond the end: nothing, and the position stays
    const int64_t n = std::min<int64_t>(count, left);
    out->assign(file.begin() + s.position, file.begin() + s.position + n);
    s.position += n;
    return n;
  }

  int64_t DiskWrite(ModelSlot& s, const std::vector<uint8_t>& data) {
    const size_t count = data.size();
    if (count == 0 || count == 0xFFFF) return 0;
    if (!s.canWrite) return -1;
    std::vector<uint8_t>& file = disk.at(s.key);
    const size_t end = static_cast<size_t>(s.position) + count;
    if (end > file.size()) file.resize(end, 0);
    std::copy(data.begin(), data.end(), file.begin() + s.position);
    s.position += static_cast<int64_t>(count);
    return static_cast<int64_t>(count);
  }

  int64_t Write(ModelSlot& s, const std::vector<uint8_t>& data, bool refused) {
    if ((s.mode & 0x000F) == dos::ModeReadOnly) return -1;
    if (!s.InXms()) return DiskWrite(s, data);
    if (s.mode != ScratchMode) return -1;
    const int64_t end = s.position + static_cast<int64_t>(data.size());
    const int64_t capacity = static_cast<int64_t>(s.bytes.size()) / 1024 * 1024 + 1024;
    if (end >= capacity && !Reallocate(s.Kb(), static_cast<uint32_t>(end / 1024 + 1), refused)) {
      disk[s.key] = s.bytes;  // the spill: the disk file holds exactly the scratch file
      Free(s.Kb());
      s.bytes.clear();
      s.kind = Kind::DiskScratch;
      s.canRead = s.canWrite = true;
      return DiskWrite(s, data);
    }
    if (end > static_cast<int64_t>(s.bytes.size())) s.bytes.resize(static_cast<size_t>(end), 0);
    std::copy(data.begin(), data.end(), s.bytes.begin() + s.position);
    s.position = end;
    return static_cast<int64_t>(data.size());
  }

  // The destructor: scratch slots in order, blocks freed, disk files deleted.
  void TearDown() {
    for (ModelSlot& s : slots) {
      if (s.kind == Kind::XmsScratch) Free(s.Kb());
      if (s.kind == Kind::DiskScratch) disk.erase(s.key);
    }
  }
};

// --- The run -----------------------------------------------------------------------------

// Results compare as the 16 bits the table gives (a 65,535-byte transfer reads as -1).
bool SameResult(int64_t actual, int64_t expected, bool sixteenBits) {
  if (sixteenBits) return static_cast<uint16_t>(actual) == static_cast<uint16_t>(expected);
  return actual == expected;
}

std::vector<bool> OpenDosHandles() {
  std::vector<bool> open(DosHandleCount);
  for (int16_t h = 0; h < DosHandleCount; ++h)
    open[h] = dos::FileLength(static_cast<int16_t>(FirstDosHandle + h)) != -1;
  return open;
}

// The files of the process's temporary folder by name in lower case, read with plain
// system calls (this runs for every input).
std::map<std::string, std::vector<uint8_t>> FilesInFolder(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const std::string& name : fuzz::ProcessTempDirNames()) {
    const std::string key = Lower(name);
    if (out.count(key)) Fail("two files named %s in other letter case", key.c_str());
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      Fail("%s is not a file that can be read", name.c_str());
    std::vector<uint8_t>& bytes = out[key];
    bytes.resize(static_cast<size_t>(st.st_size));
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) Fail("cannot read %s", name.c_str());
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  return out;
}

// Writes a file of the given bytes (the files that exist before the first operation).
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      close(fd) != 0)
    Fail("cannot write %s", path.c_str());
}

class Run {
 public:
  Run(const uint8_t* data, size_t size) : in_(data, size), dir_(fuzz::ProcessTempDir()) {}

  void Go() {
    fuzz::ClearProcessTempDir();
    fault::Reset();
    const std::vector<bool> handlesBefore = OpenDosHandles();
    SetUp();
    void* storage = std::calloc(1, sizeof(FileTable));
    table_ = new (platform::inPlace, storage) FileTable();
    table_->DetectXms();
    {
      fuzz::RaiseRecorder raises;
      for (int n = 0; n < MaxOperations && !in_.Empty(); ++n) {
        Operation();
        if (!chaos_ && fuzz::RaiseRecorder::Raises() != 0)
          Fail("error code %d raised with no fault injected", fuzz::RaiseRecorder::LastCode());
        if (!chaos_) CheckSlots();
      }
      TearDown(handlesBefore);
    }
    std::free(storage);
    fuzz::RestoreHostDefaults();
  }

 private:
  void SetUp() {
    const uint8_t setup = in_.U8();
    chaosAllowed_ = (setup & 2) != 0;
    model_.present = (setup & 1) != 0;
    const uint32_t kb = capacities[(setup >> 2) & 7];
    model_.handles = handleCounts[(setup >> 5) & 3];
    model_.freeKb = model_.present ? kb : 0;
    capacityKb_ = model_.freeKb;
    platform::HostXmsConfigure(model_.present, model_.freeKb,
                               model_.present ? static_cast<uint16_t>(model_.handles) : 0);
    const uint8_t existing = in_.U8();
    for (int i = 0; i < NameCount; ++i) {
      if ((existing & (1 << i)) == 0) continue;
      const size_t length = in_.U16() & 0x3FFF;
      std::vector<uint8_t> bytes = Fill(length, in_.U8());
      WriteWholeFile(dir_ + "/" + names[i], bytes);
      model_.disk[names[i]] = bytes;
    }
  }

  int16_t PickSlot() {
    const uint8_t v = in_.U8();
    if (v >= 0xF0) return specialSlots[(v - 0xF0) % std::size(specialSlots)];
    int16_t open[SlotCount];
    int16_t count = 0;
    for (int16_t i = 0; i < SlotCount; ++i)
      if (model_.slots[i].kind != Kind::Free) open[count++] = i;
    if (count == 0) return static_cast<int16_t>(v % SlotCount);
    return open[v % count];
  }

  uint16_t PickCount() {
    const uint8_t v = in_.U8();
    if (v & 0x80) return in_.U16();
    return counts[v % std::size(counts)];
  }

  // The model's slot for a slot number, or null when the table must refuse the number.
  ModelSlot* ModelOf(int16_t slot) {
    if (slot < 0 || slot >= SlotCount || model_.slots[slot].kind == Kind::Free) return nullptr;
    return &model_.slots[slot];
  }

  void Expect(const char* what, int16_t slot, int64_t actual, int64_t expected,
              bool sixteenBits = true) {
    if (!chaos_ && !SameResult(actual, expected, sixteenBits))
      Fail("%s on slot %d gave %lld, the model %lld", what, slot, static_cast<long long>(actual),
           static_cast<long long>(expected));
  }

  void Operation() {
    const uint8_t opcode = in_.U8() % 8;
    switch (opcode) {
      case 0: {
        const uint8_t which = in_.U8();
        const uint8_t modeByte = in_.U8();
        std::string file =
            (which & 7) % 5 < NameCount ? names[(which & 7) % 5] : std::string(300, 'x');
        for (size_t i = 0; i < file.size() && i < 5; ++i)
          if ((which >> (3 + i)) & 1) file[i] = static_cast<char>(std::toupper(file[i]));
        const int16_t mode = modes[modeByte % std::size(modes)];
        const bool refused = (modeByte & 0x80) != 0;
        const std::string path = dir_ + "/" + file;
        if (refused) fault::FailCall(fault::Point::XmsAllocate, 1);
        const int16_t slot = table_->Open(
            FarFromNear(const_cast<char*>(path.c_str()), static_cast<uint16_t>(path.size() + 1)),
            mode);
        if (refused) fault::FailCall(fault::Point::XmsAllocate, 0);
        if (!chaos_) Expect("Open", -1, slot, model_.Open(file, path.size(), mode, refused));
        break;
      }
      case 1:
      case 7: {
        const int16_t slot = PickSlot();
        const uint16_t count = PickCount();
        const uint8_t seed = in_.U8();
        std::vector<uint8_t> data = Fill(count, seed);
        const bool refused = (in_.U8() & 1) != 0;
        if (refused) fault::FailCall(fault::Point::XmsReallocate, 1);
        const int16_t result = table_->Write(slot, Far(data), count);
        if (refused) fault::FailCall(fault::Point::XmsReallocate, 0);
        if (fuzz::FirstDifference(data.data(), fuzz::Pattern(seed), count) != count)
          Fail("Write changed the caller's bytes");
        if (chaos_) break;
        ModelSlot* s = ModelOf(slot);
        Expect("Write", slot, result, s ? model_.Write(*s, data, refused) : -1);
        break;
      }
      case 2: {
        const int16_t slot = PickSlot();
        const uint16_t count = PickCount();
        std::vector<uint8_t> buffer(count == 0 ? 1 : count, 0x5A);
        const int16_t result = table_->Read(slot, Far(buffer), count);
        if (chaos_) break;
        ModelSlot* s = ModelOf(slot);
        std::vector<uint8_t> expected;
        Expect("Read", slot, result, s ? model_.Read(*s, count, &expected) : -1);
        expected.resize(buffer.size(), 0x5A);  // nothing stored beyond what was delivered
        const size_t i = fuzz::FirstDifference(buffer.data(), expected.data(), buffer.size());
        if (i != buffer.size())
          Fail("Read of %u on slot %d: byte %zu is %u, not %u", count, slot, i, buffer[i],
               expected[i]);
        break;
      }
      case 3: {
        const int16_t slot = PickSlot();
        const int16_t origin = static_cast<int16_t>(in_.U8() % 4);
        const uint8_t how = in_.U8();
        ModelSlot* s = ModelOf(slot);
        const int64_t length = s && !chaos_ ? model_.Length(*s) : 0;
        int32_t offset;
        switch (how % 4) {
          case 0:
            offset = static_cast<int8_t>(in_.U8());
            break;
          case 1:
            offset = static_cast<int32_t>(length - 1 + static_cast<int8_t>(in_.U8()));
            break;
          case 2:
            offset = static_cast<int32_t>(in_.U32());
            break;
          default:
            offset = static_cast<int32_t>(-length + static_cast<int8_t>(in_.U8()));
            break;
        }
        // A disk file grows to wherever it is written, so seeks far beyond the files are
        // left out (they are refused or accepted by DOS alike): the files stay small.
        if (!chaos_ && s && !s->InXms() && origin >= 0 && origin <= 2) {
          const int64_t base = origin == 0 ? 0 : origin == 1 ? s->position : length;
          if (base + offset > MostDiskPosition && base + offset <= INT32_MAX) break;
        }
        if (chaos_ && offset > MostDiskPosition) break;
        const int32_t result = table_->Seek(slot, offset, origin);
        if (chaos_) break;
        Expect("Seek", slot, result, s ? model_.Seek(*s, offset, origin) : -1, false);
        break;
      }
      case 4: {
        const int16_t slot = PickSlot();
        const int16_t result = table_->Close(slot);
        if (chaos_) break;
        ModelSlot* s = ModelOf(slot);
        Expect("Close", slot, result, s ? model_.Close(*s) : -1);
        break;
      }
      case 5: {
        const int16_t slot = PickSlot();
        const int32_t result = table_->Length(slot);
        if (chaos_) break;
        ModelSlot* s = ModelOf(slot);
        Expect("Length", slot, result, s ? model_.Length(*s) : -1, false);
        break;
      }
      case 6: {
        const uint8_t point = in_.U8();
        const uint32_t n = 1 + in_.U8() % 3;
        if (!chaosAllowed_) break;
        static const fault::Point points[] = {fault::Point::XmsMove, fault::Point::XmsFree,
                                              fault::Point::FarAlloc, fault::Point::FileDelete};
        fault::FailCall(points[point % 4], n);
        chaos_ = true;
        break;
      }
    }
  }

  void CheckSlots() {
    for (int16_t i = 0; i < SlotCount; ++i) {
      const ModelSlot& m = model_.slots[i];
      const FileSlot& s = table_->slots[i];
      if (IsFree(s) != (m.kind == Kind::Free))
        Fail("slot %d is %s, the model's %s", i, IsFree(s) ? "free" : "open",
             m.kind == Kind::Free ? "free" : "open");
      if (m.kind == Kind::Free) continue;
      if ((s.inXms == 1) != m.InXms())
        Fail("slot %d is %s, the model's %s", i, s.inXms == 1 ? "in XMS" : "on disk",
             m.InXms() ? "in XMS" : "on disk");
      const int32_t length = table_->Length(i);
      if (length != model_.Length(m))
        Fail("slot %d has length %d, the model %lld", i, length,
             static_cast<long long>(model_.Length(m)));
    }
    if (platform::HostXmsFreeKb() != model_.freeKb || platform::HostXmsBlocksInUse() != model_.used)
      Fail("the driver has %u KB free in %u blocks, the model %u KB in %u",
           platform::HostXmsFreeKb(), platform::HostXmsBlocksInUse(), model_.freeKb, model_.used);
  }

  void TearDown(const std::vector<bool>& handlesBefore) {
    if (chaos_) fault::Reset();
    for (int16_t i = 0; i < SlotCount; ++i) {
      if (IsFree(table_->slots[i]) || table_->slots[i].mode == ScratchMode) continue;
      const int16_t result = table_->Close(i);
      if (!chaos_) Expect("Close", i, result, model_.Close(model_.slots[i]));
    }
    table_->~FileTable();
    const std::vector<bool> handlesAfter = OpenDosHandles();
    for (int16_t h = 0; h < DosHandleCount; ++h) {
      if (handlesAfter[h] && !handlesBefore[h]) {
        if (!chaos_) Fail("DOS handle %d is still open after the teardown", FirstDosHandle + h);
        dos::Close(static_cast<int16_t>(FirstDosHandle + h));
      }
    }
    if (chaos_) return;
    if (fuzz::RaiseRecorder::Raises() != 0)
      Fail("error code %d raised in the teardown", fuzz::RaiseRecorder::LastCode());
    model_.TearDown();
    if (platform::HostXmsBlocksInUse() != 0 || platform::HostXmsFreeKb() != capacityKb_)
      Fail("after the teardown %u XMS blocks are in use, %u of %u KB free",
           platform::HostXmsBlocksInUse(), platform::HostXmsFreeKb(), capacityKb_);
    const auto files = FilesInFolder(dir_);
    for (const auto& [key, bytes] : model_.disk) {
      auto it = files.find(key);
      if (it == files.end()) Fail("%s is missing from the folder", key.c_str());
      if (it->second != bytes)
        Fail("%s holds %zu bytes that differ from the model's %zu", key.c_str(), it->second.size(),
             bytes.size());
    }
    for (const auto& entry : files) {
      if (!model_.disk.count(entry.first))
        Fail("%s should not be in the folder", entry.first.c_str());
    }
  }

  fuzz::Input in_;
  std::string dir_;
  Model model_;
  FileTable* table_ = nullptr;
  bool chaosAllowed_ = false;
  bool chaos_ = false;
  uint32_t capacityKb_ = 0;
};

}  // namespace

namespace fuzz {

int FileTableOps(const uint8_t* data, size_t size) {
  Run(data, size).Go();
  return 0;
}

}  // namespace fuzz
