#include "flic/chunk_access.h"
#include "flic/decoder_ways.h"
#include "flic/flic_animation.h"
#include "platform/far.h"

// Each of the height rows: a packet count, then packets whose signed size gives either
// -size literal bytes (below 0) or one byte written size times (0 or more). Packets may
// run on into the next row; at the end of the picture they are clipped.
namespace {
// The most a packet reads (its size and 128 literals) and the farthest it reaches.
constexpr uint32_t MaxPacketBytes = 129;
constexpr uint32_t MaxReach = 128;

// The rows, batches of packets first where Batched (see decode_delta.cpp).
template <bool Batched>
FLIC_PACKET_CALL void DecodeRows(FlicAnimation& a) {
  ChunkInput in(a);
  const PictureOutput out(a);
  const uint16_t rows = a.height;
  const uint32_t rowBytes = a.width;
  for (uint16_t row = 0; row < rows && !in.Overrun(); ++row) {
    const uint8_t packets = in.Byte();
    uint32_t position = row * rowBytes;
    uint8_t packet = 0;
    // Packets whose bytes all lie in the frame's data and whose pixels all lie in the
    // picture need no test of their own: batches of them where far accesses are checked,
    // as in the delta decoders.
    const FarPtr data = in.Data();
    const FarPtr picture = out.Picture();
    const uint32_t end = in.End();
    uint32_t cursor = in.Cursor();
    while (Batched && packet < packets) {
      uint32_t batch = packets - packet;
      const uint32_t bytesLeft = end - cursor;
      if (bytesLeft < batch * MaxPacketBytes) batch = bytesLeft / MaxPacketBytes;
      const uint32_t pixelsLeft = position < out.Size() ? out.Size() - position : 0;
      if (pixelsLeft < batch * MaxReach) batch = pixelsLeft / MaxReach;
      if (batch == 0) break;
      packet = static_cast<uint8_t>(packet + batch);
      do {
        const FarPtr bytes = FarWindow(data, static_cast<uint16_t>(cursor), MaxPacketBytes);
        const FarPtr pixels = FarWindow(picture, static_cast<uint16_t>(position), MaxReach);
        const int8_t size = static_cast<int8_t>(FarGet8(bytes));
        if (size < 0) {
          const uint16_t count = static_cast<uint16_t>(-size);
          FarCopy(pixels, FarAdd(bytes, 1), count);
          cursor += 1u + count;
          position += count;
        } else {
          const uint16_t count = static_cast<uint16_t>(size);
          FarFill(pixels, FarGet8(FarAdd(bytes, 1)), count);
          cursor += 2;
          position += count;
        }
      } while (--batch != 0);
    }
    in.MoveTo(cursor);
    // The others, near the end of the data or of the picture, one test at a time.
    for (; packet < packets; ++packet) {
      const int8_t size = static_cast<int8_t>(in.Byte());
      if (size < 0) {
        const uint32_t count = static_cast<uint32_t>(-size);
        out.Copy(in, position, count);
        position += count;
      } else {
        const uint8_t value = in.Byte();
        if (in.Overrun()) break;
        out.Fill(position, value, static_cast<uint32_t>(size));
        position += static_cast<uint32_t>(size);
      }
      if (in.Overrun()) break;
    }
  }
  a.pictureReady = 1;
}

}  // namespace

void FlicAnimation::DecodeByteRun() { DecodeRows<platform::FarBatches>(*this); }

void DecodeByteRunBy(FlicAnimation& a, bool batched) {
  if constexpr (platform::FarBatches) {
    if (!batched) {
      DecodeRows<false>(a);
      return;
    }
  }
  a.DecodeByteRun();
}
