// Remote messages against the bare value encoding they are built on.
//
// Small items: a request of 100 000 items of mixed kinds (LongInt, short
// String, Boolean, Double, GUID, Word, Int64, date-time), written and read
// through the 4096-byte adapters, beside the foundation's writer and reader
// putting the same values on the same adapters without type bytes. Writing a
// request empties its queue, so its items are pushed again outside the timing.
//
// One 16 MiB Binary: a response carrying it, written and read, beside memcpy of
// the same bytes into a buffer of that size. The adapters run without a buffer
// of their own here (as a socket writer sends a block at once); the buffered
// case is there to show what the 4096-byte buffer costs such a block.
//
// Goals: small items within 3x of the bare writer and reader, the Binary within
// 1.5x of memcpy.
#include "foundation/TesselIO.h"
#include "server/TesselRemoteMessages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace velora {
namespace {

constexpr int ItemCount = 100000;
constexpr std::int64_t BinarySize = std::int64_t{16} << 20;
constexpr std::int32_t BufferSize = 4096;

const TGUID SampleGuid{
    0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

const std::vector<UString>& Texts() {
  static const std::vector<UString> T = [] {
    std::vector<UString> Result;
    for (int I = 0; I < 16; ++I) {
      Result.push_back(
          UString(static_cast<std::size_t>(3 + I % 10), static_cast<char16_t>(u'a' + I)));
    }
    return Result;
  }();
  return T;
}

void PushItems(TTesselRemoteParamsQueue& AQueue) {
  const std::vector<UString>& T = Texts();
  for (int I = 0; I < ItemCount; ++I) {
    switch (I & 7) {
    case 0:
      AQueue.PushLongInt(I);
      break;
    case 1:
      AQueue.PushString(T[static_cast<std::size_t>(I) & 15]);
      break;
    case 2:
      AQueue.PushBoolean((I & 8) != 0);
      break;
    case 3:
      AQueue.PushDouble(I * 0.5);
      break;
    case 4:
      AQueue.PushGuid(SampleGuid);
      break;
    case 5:
      AQueue.PushWord(static_cast<std::uint16_t>(I));
      break;
    case 6:
      AQueue.PushInt64(std::int64_t{I} << 20);
      break;
    default:
      AQueue.PushDateTime(45000.0 + I);
      break;
    }
  }
}

void WriteBareItems(TTesselWriter& W) {
  const std::vector<UString>& T = Texts();
  for (int I = 0; I < ItemCount; ++I) {
    switch (I & 7) {
    case 0:
      W.WriteLongInt(I);
      break;
    case 1:
      W.WriteString(T[static_cast<std::size_t>(I) & 15]);
      break;
    case 2:
      W.WriteBoolean((I & 8) != 0);
      break;
    case 3:
      W.WriteDouble(I * 0.5);
      break;
    case 4:
      W.WriteGuid(SampleGuid);
      break;
    case 5:
      W.WriteWord(static_cast<std::uint16_t>(I));
      break;
    case 6:
      W.WriteInt64(std::int64_t{I} << 20);
      break;
    default:
      W.WriteDateTime(45000.0 + I);
      break;
    }
  }
}

// Reads the values back as their kinds; what came is kept from the optimiser.
void ReadBareItems(TTesselReader& R) {
  for (int I = 0; I < ItemCount; ++I) {
    switch (I & 7) {
    case 0:
      benchmark::DoNotOptimize(R.ReadLongInt());
      break;
    case 1: {
      UString S = R.ReadString();
      benchmark::DoNotOptimize(S.data());
      break;
    }
    case 2:
      benchmark::DoNotOptimize(R.ReadBoolean());
      break;
    case 3:
      benchmark::DoNotOptimize(R.ReadDouble());
      break;
    case 4: {
      TGUID G = R.ReadGuid();
      benchmark::DoNotOptimize(G);
      break;
    }
    case 5:
      benchmark::DoNotOptimize(R.ReadWord());
      break;
    case 6:
      benchmark::DoNotOptimize(R.ReadInt64());
      break;
    default:
      benchmark::DoNotOptimize(R.ReadDateTime());
      break;
    }
  }
}

void WriteMessage(TTesselMemoryStream& AStream, TTesselPersistent& AMessage,
                  std::int32_t ABufferSize) {
  AStream.SetPosition(0);
  TTesselStreamWriter Writer(AStream, ABufferSize);
  Writer.WriteObjectProperties(&AMessage);
  Writer.FlushBuffer();
}

void ReadMessage(const TTesselMemoryStream& AImage, TTesselPersistent& AMessage,
                 std::int32_t ABufferSize) {
  TReadOnlyMemoryStream Source(AImage.Memory(), AImage.GetSize());
  TTesselStreamReader Reader(Source, ABufferSize);
  Reader.ReadObjectProperties(&AMessage);
}

// --- Small items ---------------------------------------------------------------------------------

void BM_RequestWrite(benchmark::State& AState) {
  TTesselRemoteRequest Request(4);
  TTesselMemoryStream Stream;
  for (auto _ : AState) {
    AState.PauseTiming();
    PushItems(Request.ParamsQueue());
    AState.ResumeTiming();
    WriteMessage(Stream, Request, BufferSize);
  }
  AState.SetItemsProcessed(AState.iterations() * ItemCount);
}
BENCHMARK(BM_RequestWrite)->Unit(benchmark::kMillisecond);

void BM_BareWrite(benchmark::State& AState) {
  TTesselMemoryStream Stream;
  for (auto _ : AState) {
    Stream.SetPosition(0);
    TTesselStreamWriter Writer(Stream, BufferSize);
    WriteBareItems(Writer);
    Writer.FlushBuffer();
  }
  AState.SetItemsProcessed(AState.iterations() * ItemCount);
}
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond);

void BM_RequestRead(benchmark::State& AState) {
  TTesselRemoteRequest Written(4);
  PushItems(Written.ParamsQueue());
  TTesselMemoryStream Image;
  WriteMessage(Image, Written, BufferSize);
  TTesselRemoteRequest Request;
  for (auto _ : AState) {
    ReadMessage(Image, Request, BufferSize);
    // Freeing the items belongs to a message's life as much as making them.
    Request.Clear();
  }
  AState.SetItemsProcessed(AState.iterations() * ItemCount);
}
BENCHMARK(BM_RequestRead)->Unit(benchmark::kMillisecond);

void BM_BareRead(benchmark::State& AState) {
  TTesselMemoryStream Image;
  {
    TTesselStreamWriter Writer(Image, BufferSize);
    WriteBareItems(Writer);
    Writer.FlushBuffer();
  }
  for (auto _ : AState) {
    TReadOnlyMemoryStream Source(Image.Memory(), Image.GetSize());
    TTesselStreamReader Reader(Source, BufferSize);
    ReadBareItems(Reader);
  }
  AState.SetItemsProcessed(AState.iterations() * ItemCount);
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond);

// --- One large Binary ----------------------------------------------------------------------------

std::unique_ptr<TTesselMemoryStream> LargeBinary() {
  auto Stream = std::make_unique<TTesselMemoryStream>(BinarySize);
  for (std::int64_t I = 0; I < BinarySize; I += 4096) {
    Stream->Memory()[I] = static_cast<std::uint8_t>(I >> 12);
  }
  return Stream;
}

void BM_BinaryResponseWrite(benchmark::State& AState) {
  const std::int32_t Buffer = static_cast<std::int32_t>(AState.range(0));
  const std::unique_ptr<TTesselMemoryStream> Binary = LargeBinary();
  TTesselRemoteResponse Response;
  TTesselMemoryStream Stream;
  Stream.SetCapacity(BinarySize + 64);
  for (auto _ : AState) {
    Response.ParamsQueue().PushBinary(Binary.get());
    WriteMessage(Stream, Response, Buffer);
  }
  AState.SetBytesProcessed(AState.iterations() * BinarySize);
}
BENCHMARK(BM_BinaryResponseWrite)->Arg(0)->Arg(BufferSize)->Unit(benchmark::kMillisecond);

void BM_BinaryResponseRead(benchmark::State& AState) {
  const std::int32_t Buffer = static_cast<std::int32_t>(AState.range(0));
  TTesselRemoteResponse Written;
  Written.ParamsQueue().PushBinary(LargeBinary());
  TTesselMemoryStream Image;
  WriteMessage(Image, Written, 0);
  TTesselRemoteResponse Response;
  for (auto _ : AState) {
    ReadMessage(Image, Response, Buffer);
    Response.Clear();
  }
  AState.SetBytesProcessed(AState.iterations() * BinarySize);
}
BENCHMARK(BM_BinaryResponseRead)->Arg(0)->Arg(BufferSize)->Unit(benchmark::kMillisecond);

// Arg: the offset of the copy in the target; 11 is where the Binary's bytes
// stand in a response (code, count, type byte, size), so the copy is unaligned
// as the writer's is.
void BM_BinaryMemcpy(benchmark::State& AState) {
  const auto Offset = static_cast<std::size_t>(AState.range(0));
  const std::unique_ptr<TTesselMemoryStream> Binary = LargeBinary();
  std::vector<std::uint8_t> Target(static_cast<std::size_t>(BinarySize) + Offset);
  for (auto _ : AState) {
    std::memcpy(Target.data() + Offset, Binary->Memory(), static_cast<std::size_t>(BinarySize));
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(AState.iterations() * BinarySize);
}
BENCHMARK(BM_BinaryMemcpy)->Arg(0)->Arg(11)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
